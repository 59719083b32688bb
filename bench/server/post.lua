-- wrk script for qilvo-server: each request posts the next article of the
-- file QILVO_BENCH_ARTICLES (one JSON request object per line, as
-- make_articles.py writes them) to /v1/summarize, on keep-alive connections.
local bodies = {}
for line in io.lines(os.getenv("QILVO_BENCH_ARTICLES")) do
  bodies[#bodies + 1] = line
end
local headers = {["Content-Type"] = "application/json"}
local next_body = 0

function setup(thread)
  -- Each thread starts at a different place in the file.
  thread:set("start", math.random(#bodies))
end

function init(args)
  next_body = start or 0
end

function request()
  next_body = next_body % #bodies + 1
  return wrk.format("POST", "/v1/summarize", headers, bodies[next_body])
end
