// engine/session/fields.h: how the stages reach the window's fields.
//
// The stages read and replace whole texts of the boxes and labels and read
// the selected length entry, as the user sees them in the window. A front end
// supplies them: the window over its widgets (converting every read and
// write), the command-line tool and the tests over plain strings. All texts
// crossing this interface are engine text (GBK bytes, CR LF line breaks).
#ifndef QILVO_ENGINE_SESSION_FIELDS_H_
#define QILVO_ENGINE_SESSION_FIELDS_H_

#include "engine/text/text.h"

namespace qilvo::engine {

enum class Field {
  kContentBox,    // 内容框: the article
  kTitleBox,      // 标题框: the headline
  kSummaryBox,    // 编辑框1: the summary
  kStatusLabel,   // 标签2: progress and the status line
  kKeywordLabel,  // 标签3: the keyword line
};

class Fields {
 public:
  virtual ~Fields() = default;
  virtual Text Read(Field field) const = 0;
  // Bytes of the field's engine text: what the status line measures.
  virtual int64_t Length(Field field) const { return ByteLength(Read(field)); }
  // The text a run starts from. Fields that will not show the article again
  // (the library's, made for one summary) may hand it over instead of a
  // copy; Length still gives its bytes.
  virtual Text Take(Field field) { return Read(field); }
  virtual void Replace(Field field, const Text& text) = 0;
  // Selected entry of the length selector (组合框1): 0 to 3, -1 when none.
  virtual int LengthIndex() const = 0;
};

// Fields held as plain strings: the command-line tool's, the tests' and the
// benchmarks'. Everything starts empty, with length entry 0 selected.
class StringFields : public Fields {
 public:
  Text ContentBox, TitleBox, SummaryBox, StatusLabel, KeywordLabel;
  int LengthSelector = 0;

  template <typename Self>
  static auto& Slot(Self& self, Field field) {
    switch (field) {
      case Field::kContentBox: return self.ContentBox;
      case Field::kTitleBox: return self.TitleBox;
      case Field::kSummaryBox: return self.SummaryBox;
      case Field::kStatusLabel: return self.StatusLabel;
      case Field::kKeywordLabel: return self.KeywordLabel;
    }
    return self.SummaryBox;
  }

  Text Read(Field field) const override { return Slot(*this, field); }
  int64_t Length(Field field) const override { return ByteLength(Slot(*this, field)); }
  void Replace(Field field, const Text& text) override { Slot(*this, field) = text; }
  int LengthIndex() const override { return LengthSelector; }
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_FIELDS_H_
