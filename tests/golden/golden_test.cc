// Whole runs whose output is known: the opening article and the English
// sample (at two lengths) word for word, and 300 generated articles by
// fingerprint, each at every length entry. Any change in any output byte
// shows here.
#include <gtest/gtest.h>

#include "tests/golden/golden_run.h"
#include "tests/testing/articles.h"

namespace qilvo::engine::testing {
namespace {

TEST(GoldenTest, OpeningArticle) {
  const RunOutput r = RunWhole(SampleUtf8("default_article"), SampleUtf8("default_title"), 0);
  EXPECT_EQ(r.language, "chinese");
  EXPECT_EQ(r.summary,
            "记者从岚溪县农业农村局获悉，2023年该县在12个乡镇推广智慧灌溉技术，覆盖猕猴桃种植面积1.5万亩。"
            "这是岚溪县连续第三年扩大智慧灌溉的应用范围。"
            "岚溪县地处山区，坡地多、水源分散，过去果园灌溉主要靠人工挑水和大水漫灌。"
            "所谓智慧灌溉，是在果园里布设土壤湿度传感器、小型气象站和滴灌管网，数据实时上传到县里的农业物联网平台，"
            "系统根据墒情自动计算灌水量，再通过手机向果农推送提醒。");
  EXPECT_EQ(r.keyword_line, "关键词： 灌溉 果园 岚溪县 ");
  EXPECT_EQ(r.status_line, "原文1124字，摘要182字");
}

TEST(GoldenTest, EnglishSample) {
  const RunOutput r = RunWhole(SampleUtf8("sample3_article"), SampleUtf8("sample3_title"), 0);
  EXPECT_EQ(r.language, "english");
  EXPECT_EQ(r.summary,
            "The Ashby Vale city council voted 7-2 on Monday night to replace the Fenwick Street Bridge, a "
            "91-year-old steel span that carries about 18,000 vehicles a day across the Tarrin River. The Fenwick "
            "Street Bridge is one of only three river crossings in the city, and officials estimate that a full "
            "closure would push an extra 12% of daily traffic onto the Hale Road bridge.");
  EXPECT_EQ(r.keyword_line, "关键词： bridge The traffic ");
  EXPECT_EQ(r.status_line, "原文2385字，摘要369字");
}

// At 300 the summary takes the article's second paragraph: its first
// sentence stands apart from the one before it, and the status line counts
// the space.
TEST(GoldenTest, EnglishSampleAcrossParagraphs) {
  const RunOutput r = RunWhole(SampleUtf8("sample3_article"), SampleUtf8("sample3_title"), 1);
  EXPECT_EQ(r.summary,
            "The Ashby Vale city council voted 7-2 on Monday night to replace the Fenwick Street Bridge, a "
            "91-year-old steel span that carries about 18,000 vehicles a day across the Tarrin River. The new bridge "
            "will have four traffic lanes instead of two, plus a protected bike lane and wider sidewalks. The Fenwick "
            "Street Bridge is one of only three river crossings in the city, and officials estimate that a full "
            "closure would push an extra 12% of daily traffic onto the Hale Road bridge.");
  EXPECT_EQ(r.status_line, "原文2385字，摘要477字");
}

TEST(GoldenTest, GeneratedArticles) {
  ExpectGolden(GeneratedGoldenArticles(), QILVO_SOURCE_DIR "/tests/golden/generated.txt");
}

}  // namespace
}  // namespace qilvo::engine::testing
