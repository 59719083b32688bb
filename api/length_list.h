// api/length_list.h: the lengths Qilvo offers as its messages name them,
// "200, 300, 400, 500", written from kLengths so that a message cannot name
// another list than the one checked. Builds a short string on each call (for
// error messages only). No state; any thread.
#ifndef QILVO_API_LENGTH_LIST_H_
#define QILVO_API_LENGTH_LIST_H_

#include <string>

#include "qilvo/qilvo.h"

namespace qilvo {

inline std::string LengthList() {
  std::string list;
  for (const int length : kLengths) list += (list.empty() ? "" : ", ") + std::to_string(length);
  return list;
}

}  // namespace qilvo

#endif  // QILVO_API_LENGTH_LIST_H_
