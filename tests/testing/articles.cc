/*
 * Supplies articles for tests and benchmarks, built from the project's sample texts. Sample files
 * are read as raw UTF-8 and converted to engine text. Generated text comes from a Chain that
 * learns, from fixed samples, which token follows which. It then walks those links with a seeded
 * Rng until the engine byte count is reached and a sentence ends. GeneratedUtf8 keeps one chain
 * per language for the life of the program.
 */
#include "tests/testing/articles.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "engine/encoding/encoding.h"
#include "tests/testing/testing.h"

namespace qilvo::engine::testing {
namespace {

Text ToEngineText(const std::string& utf8) {
  Text text;
  const BoundaryError error = FromUtf8(utf8, &text);
  // Throwing, rather than failing the current test as Gbk does, also reports bad sample bytes from
  // code that runs outside a test body.
  if (!error.ok()) throw std::runtime_error("not UTF-8 at byte " + std::to_string(error.offset));
  return text;
}

// Bytes of one UTF-8 sequence from its lead byte.
std::size_t Utf8Length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Chinese marks match only whole tokens, because Chinese tokens are single characters. English
// words keep their punctuation, so "said." and "him.\"" count as sentence ends.
bool IsSentenceEnd(std::string_view token) {
  return token == "。" || token == "！" || token == "？" || token.ends_with(".") || token.ends_with("?") ||
         token.ends_with(".\"");
}

// Which token follows which in the samples: tokens are characters (Chinese)
// or words (English), and "\n" for a paragraph break.
class Chain {
 public:
  explicit Chain(Language language) : chinese_(language == Language::kChinese) {
    const std::vector<std::string> sources =
        chinese_ ? std::vector<std::string>{"default_article", "sample2_article"}
                 : std::vector<std::string>{"sample3_article"};
    // Every source adds to the same token table, links and starts, so a walk can move from one
    // sample's text into another's.
    for (const std::string& name : sources) Learn(SampleUtf8(name));
  }

  std::string Generate(std::size_t bytes, uint64_t seed) const {
    Rng rng(seed);
    std::string out;
    std::size_t engine_bytes = 0;
    // Start at a token that opens a sentence.
    int token = starts_[rng.Below(starts_.size())];
    // This flag keeps a space from starting a line and drops a break that directly follows another
    // break, so the output has no blank lines.
    bool at_line_start = true;
    for (;;) {
      const std::string& t = tokens_[token];
      if (t == "\n") {
        if (!at_line_start) {
          out += '\n';
          // The engine writes a line break as CR LF, which is two bytes.
          engine_bytes += 2;
          at_line_start = true;
        }
      } else {
        if (!chinese_ && !at_line_start) {
          out += ' ';
          ++engine_bytes;
        }
        out += t;
        // One byte for ASCII, two for any other character.
        for (std::size_t i = 0; i < t.size(); i += Utf8Length(static_cast<unsigned char>(t[i]))) {
          engine_bytes += static_cast<unsigned char>(t[i]) < 0x80 ? 1 : 2;
        }
        at_line_start = false;
      }
      // The walk stops only at a sentence end after the budget is met, so the text usually runs
      // past `bytes`; even a budget of zero gives one sentence.
      if (engine_bytes >= bytes && IsSentenceEnd(t)) break;
      const std::vector<int>& next = next_[token];
      // A token with no successor is the last token of a sample, so the walk resumes at a random
      // sentence start.
      token = next.empty() ? starts_[rng.Below(starts_.size())] : next[rng.Below(next.size())];
    }
    return out;
  }

 private:
  // A new token gets the next free id, and tokens_ and next_ grow together so that both stay
  // indexed by id.
  int Id(const std::string& token) {
    auto [it, fresh] = ids_.try_emplace(token, static_cast<int>(tokens_.size()));
    if (fresh) {
      tokens_.push_back(token);
      next_.emplace_back();
    }
    return it->second;
  }

  // The text is first split into a token sequence, then each adjacent pair is recorded once, so
  // frequent pairs are drawn more often.
  void Learn(const std::string& text) {
    std::vector<int> sequence;
    std::string word;
    const auto end_word = [&] {
      if (!word.empty()) sequence.push_back(Id(word));
      word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t len = Utf8Length(static_cast<unsigned char>(text[i]));
      const std::string c = text.substr(i, len);
      i += len;
      if (c == "\n") {
        end_word();
        // A run of line breaks becomes a single "\n" token.
        if (sequence.empty() || tokens_[sequence.back()] != "\n") sequence.push_back(Id("\n"));
      } else if (chinese_) {
        sequence.push_back(Id(c));
      } else if (c == " ") {
        end_word();
      } else {
        word += c;
      }
    }
    end_word();
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i) {
      next_[sequence[i]].push_back(sequence[i + 1]);
      // For example, "A b. C d." yields the sequence A, b., C, d. and records C as a start. A
      // break after a sentence end is not a start.
      if (IsSentenceEnd(tokens_[sequence[i]]) && tokens_[sequence[i + 1]] != "\n") {
        starts_.push_back(sequence[i + 1]);
      }
    }
    // The first token of each sample is also a start. In the example above, that adds A.
    if (!sequence.empty()) starts_.push_back(sequence.front());
  }

  bool chinese_;
  std::map<std::string, int> ids_;
  std::vector<std::string> tokens_;
  std::vector<std::vector<int>> next_;
  std::vector<int> starts_;
};

}  // namespace

std::string SampleUtf8(std::string_view name) {
  // The path is QILVO_SOURCE_DIR/app/samples/<name>.txt, and ReadFile throws if the file is
  // missing.
  return ReadFile(std::filesystem::path(QILVO_SOURCE_DIR) / "app" / "samples" / (std::string(name) + ".txt"));
}

Text Sample(std::string_view name) { return ToEngineText(SampleUtf8(name)); }

std::string GeneratedUtf8(Language language, std::size_t bytes, uint64_t seed) {
  // Both chains are built on the first call and reused by every later call for either language.
  static const Chain chinese(Language::kChinese), english(Language::kEnglish);
  return (language == Language::kChinese ? chinese : english).Generate(bytes, seed);
}

Text Generated(Language language, std::size_t bytes, uint64_t seed) {
  return ToEngineText(GeneratedUtf8(language, bytes, seed));
}

}  // namespace qilvo::engine::testing
