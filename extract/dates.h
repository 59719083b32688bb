// extract/dates.h: a publication date as ISO 8601, from the forms pages
// give it in: machine forms in metadata ("2005-03-01T10:21:00+08:00",
// "2005-03-01"), and the forms pages print ("2005年03月01日 10:21",
// "2005-3-1 10:21", "2005/03/01", "March 1, 2005").
#ifndef QILVO_EXTRACT_DATES_H_
#define QILVO_EXTRACT_DATES_H_

#include <optional>
#include <string>
#include <string_view>

namespace qilvo::extract {

// The first date in `text` as "YYYY-MM-DD", with "THH:MM" (and ":SS") when a
// time follows it and the zone ("+08:00", "Z") when one follows that;
// nothing when `text` holds no date of a year from 1990 to 2099.
std::optional<std::string> FindDate(std::string_view text);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_DATES_H_
