// cli/batch.cc: the ordered worker pool and the JSON lines.
#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "qilvo/qilvo.h"

namespace qilvo::cli {
namespace {

using Json = nlohmann::json;

// A JSON value as compact text, any invalid UTF-8 replaced.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string ErrorLine(const std::optional<Json>& id, std::size_t number, const std::string& message) {
  std::string out = "{";
  if (id) out += "\"id\":" + Dump(*id) + ",";
  out += "\"line\":" + std::to_string(number) + ",\"error\":" + Dump(Json(message)) + "}";
  return out;
}

}  // namespace

BatchCounts RunInOrder(const std::function<bool(std::string*)>& next,
                       const std::function<ItemResult(std::string&&, std::size_t)>& process,
                       const std::function<bool(const std::string&)>& emit, int jobs) {
  const std::size_t workers = static_cast<std::size_t>(std::max(jobs, 1));
  // Enough in flight to keep every worker busy while the oldest item is
  // still being worked on, and no more.
  const std::size_t max_in_flight = 4 * workers;

  std::mutex mutex;
  std::condition_variable work_ready, result_ready;
  std::deque<std::pair<std::size_t, std::string>> queue;  // index, item
  std::map<std::size_t, ItemResult> done;
  bool closing = false;

  const auto work = [&] {
    for (;;) {
      std::pair<std::size_t, std::string> job;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      ItemResult result = process(std::move(job.second), job.first + 1);
      {
        const std::lock_guard lock(mutex);
        done.emplace(job.first, std::move(result));
      }
      result_ready.notify_all();
    }
  };

  BatchCounts counts;
  std::vector<std::jthread> pool;
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);

  std::size_t read = 0, written = 0;
  bool input_left = true;
  std::string item;
  while (input_left || written < read) {
    // Fill the window, then write the oldest result once it is there.
    while (input_left && read - written < max_in_flight) {
      if (!next(&item)) {
        input_left = false;
        break;
      }
      {
        const std::lock_guard lock(mutex);
        queue.emplace_back(read++, std::move(item));
      }
      work_ready.notify_one();
      item.clear();
    }
    if (written == read) continue;
    ItemResult result;
    {
      std::unique_lock lock(mutex);
      result_ready.wait(lock, [&] { return done.count(written) > 0; });
      auto it = done.find(written);
      result = std::move(it->second);
      done.erase(it);
    }
    ++written;
    ++counts.items;
    if (result.failed) ++counts.failed;
    if (!emit(result.line)) {
      counts.output_closed = true;
      break;
    }
  }
  {
    const std::lock_guard lock(mutex);
    closing = true;
    queue.clear();  // after a closed output, what is left is not wanted
  }
  work_ready.notify_all();
  return counts;
}

namespace {

ItemResult SummariseLine(std::string&& line, std::size_t number, const LineDefaults& defaults) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return {ErrorLine(std::nullopt, number, "empty line"), true};
  Json j;
  try {
    j = Json::parse(line);
  } catch (const Json::parse_error& e) {
    // nlohmann's message: "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
    std::string what = e.what();
    const std::size_t at = what.find("] ");
    return {ErrorLine(std::nullopt, number, "bad JSON: " + (at == std::string::npos ? what : what.substr(at + 2))),
            true};
  }
  line = std::string();  // the parsed copy is all that is needed now
  if (!j.is_object()) return {ErrorLine(std::nullopt, number, "not a JSON object"), true};
  std::optional<Json> id;
  if (const auto it = j.find("id"); it != j.end()) id = *it;
  const auto fail = [&](const std::string& message) { return ItemResult{ErrorLine(id, number, message), true}; };

  const auto text = j.find("text");
  if (text == j.end()) return fail("missing \"text\"");
  if (!text->is_string()) return fail("\"text\" is not a string");
  Options options;
  options.length = defaults.length;
  options.explain = defaults.explain;
  if (const auto title = j.find("title"); title != j.end() && !title->is_null()) {
    if (!title->is_string()) return fail("\"title\" is not a string");
    options.title = title->get_ref<const std::string&>();
  }
  if (const auto length = j.find("length"); length != j.end()) {
    const bool offered = length->is_number_integer() &&
                         std::find(std::begin(kLengths), std::end(kLengths), length->get<long long>()) != std::end(kLengths);
    if (!offered) return fail("\"length\" is not one of 200, 300, 400, 500");
    options.length = length->get<int>();
  }
  if (const auto explain = j.find("explain"); explain != j.end()) {
    if (!explain->is_boolean()) return fail("\"explain\" is not true or false");
    options.explain = explain->get<bool>();
  }

  const Result<Summary> result = Summarize(text->get_ref<const std::string&>(), options);
  if (!result) return fail(result.error().message);
  const std::string json = ToJson(*result);
  if (!id) return {json, false};
  return {"{\"id\":" + Dump(*id) + "," + json.substr(1), false};
}

}  // namespace

ItemResult SummariseJsonLine(std::string&& line, std::size_t number, const LineDefaults& defaults) {
  try {
    return SummariseLine(std::move(line), number, defaults);
  } catch (const std::bad_alloc&) {
    return {ErrorLine(std::nullopt, number, "line too large for the memory available"), true};
  }
}

}  // namespace qilvo::cli
