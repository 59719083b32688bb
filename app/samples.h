// app/samples.h: the built-in texts the window opens with and the two sample
// buttons load.
//
// The texts are UTF-8 resource files with LF line breaks (app/samples/),
// compiled into the program. They reach the engine like anything typed into
// the boxes: through WidgetFields, which makes every line break CR LF.
#ifndef QILVO_APP_SAMPLES_H_
#define QILVO_APP_SAMPLES_H_

#include <QString>

namespace qilvo::app {

enum class Sample {
  kOpening,  // the Chinese news article shown at start-up
  kTwo,      // 例文二: a longer Chinese feature article
  kThree,    // 例文三: an English news article
};

struct SampleText {
  QString headline;
  QString article;
};

// The headline and article of `which`, exactly as their files hold them.
SampleText LoadSampleText(Sample which);

}  // namespace qilvo::app

#endif  // QILVO_APP_SAMPLES_H_
