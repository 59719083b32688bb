// The Qilvo page: the window's boxes in a browser. It computes nothing of its
// own: a run is POST /v1/summarize, an opened file is POST /v1/decode (its
// bytes as they are, so the server tells GBK from UTF-8), and what comes back
// is shown as it is.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const title = $("title"), content = $("content"), length = $("length"), explain = $("explain");
  const run = $("run"), summary = $("summary"), keywords = $("keywords"), status = $("status");
  const error = $("error"), file = $("file"), keyField = $("key-field"), apiKey = $("api-key");
  const explainView = $("explain-view"), sentences = $("sentences"), copied = $("copied");

  // The window's own notices.
  const NO_ARTICLE = "请先粘贴或打开文章";
  const NO_LANGUAGE = "未识别出中文或英文";
  const KEY_STORE = "qilvo-api-key";

  // What the explain view says, in the window's words. The API gives its
  // reasons in English (its JSON is qilvo-cli's, byte for byte), so the page
  // words them itself and carries over the figures and the character found
  // as they are; a reason it does not know is shown as it came.
  const REASONS = [
    [/^repeats sentence (\d+)$/, (n) => "与第 " + n + " 句重复"],
    [/^empty once its asides and leading clause were cut$/, () => "删去插入语和开头的分句后已无内容"],
    [/^too long for what was left: (\d+) bytes, (\d+) of (\d+) left$/,
      (size, left, bound) => "太长，放不下：本句 " + size + " 字节，摘要的 " + bound + " 字节只剩 " + left + " 字节"],
    [/^ranked below sentence (\d+), where the taking stopped$/,
      (n) => "排名在第 " + n + " 句之后，选句到第 " + n + " 句就停了"],
  ];
  const PENALTIES = [
    [/^numeral (.+) in the first four bytes$/s, (c) => "开头四个字节里有数字“" + c + "”"],
    [/^list mark (.+) in the first four bytes$/s, (c) => "开头四个字节里有顿号“" + c + "”"],
    [/^colon (.+) in the first four bytes$/s, (c) => "开头四个字节里有冒号“" + c + "”"],
    [/^question word (.+)$/s, (w) => "有疑问词“" + w + "”"],
    [/^ends with a question mark$/, () => "以问号结尾"],
  ];

  function inWords(table, text) {
    for (const [pattern, say] of table) {
      const m = pattern.exec(text);
      if (m) return say(...m.slice(1));
    }
    return text;
  }

  // A score as people read it: at most two decimals, cut rather than
  // rounded so that its whole part stays the one the ranking compared
  // (17.996 shows as 17.99, not 18). The JSON keeps every digit.
  function figure(x) {
    return String(Math.trunc(x * 100 + (x < 0 ? -1e-6 : 1e-6)) / 100);
  }

  apiKey.value = sessionStorage.getItem(KEY_STORE) || "";
  if (apiKey.value) keyField.hidden = false;

  function showError(message) {
    error.textContent = message;
    error.hidden = !message;
  }

  function headers(contentType) {
    const h = { "Content-Type": contentType };
    if (apiKey.value) h.Authorization = "Bearer " + apiKey.value;
    return h;
  }

  // POSTs `body`; the parsed JSON answer, or throws an Error whose message
  // is for people.
  async function post(path, body, contentType) {
    let response;
    try {
      response = await fetch(path, { method: "POST", headers: headers(contentType), body });
    } catch (e) {
      throw new Error("连不上服务器（" + e.message + "）");
    }
    let answer = null;
    try {
      answer = await response.json();
    } catch (e) {
      answer = null;
    }
    if (response.ok && answer) return answer;
    if (response.status === 401) {
      keyField.hidden = false;
      apiKey.focus();
      throw new Error(apiKey.value ? "API 密钥不对" : "这台服务器要求 API 密钥：请填写后再试");
    }
    const problem = answer && answer.error ? answer.error : { kind: "", message: response.statusText };
    const err = new Error(problem.message);
    err.kind = problem.kind;
    throw err;
  }

  function clearResult() {
    summary.value = "";
    keywords.textContent = "";
    status.textContent = "";
    sentences.replaceChildren();
    explainView.hidden = true;
  }

  // ---------------------------------------------------------------------
  // A run

  async function summarise() {
    if (run.disabled) return;
    showError("");
    if (!content.value) {
      clearResult();
      status.textContent = NO_ARTICLE;
      return;
    }
    run.disabled = true;
    status.textContent = "正在摘要…";
    try {
      const s = await post("/v1/summarize", JSON.stringify({
        text: content.value,
        title: title.value,
        length: Number(length.value),
        explain: explain.checked,
      }), "application/json");
      clearResult();
      if (s.language === "none") {
        status.textContent = NO_LANGUAGE;
        return;
      }
      summary.value = s.summary;
      keywords.textContent = s.keyword_line;
      status.textContent = s.status_line;
      if (s.sentences) showSentences(s.sentences);
    } catch (e) {
      status.textContent = "";
      showError("无法摘要：" + e.message);
    } finally {
      run.disabled = false;
    }
  }

  // Every sentence in article order, shaded by its score, the picked ones
  // marked; each opens to what the run recorded about it.
  function showSentences(list) {
    const top = Math.max(1, ...list.map((s) => s.score));
    const items = list.map((s) => {
      const li = document.createElement("li");
      li.className = s.picked ? "sentence picked" : "sentence";
      li.style.setProperty("--weight", (s.score / top).toFixed(3));

      const button = document.createElement("button");
      button.type = "button";
      button.setAttribute("aria-expanded", "false");
      const detailId = "sentence-" + s.ordinal;
      button.setAttribute("aria-controls", detailId);
      const said = document.createElement("span");
      said.className = "visually-hidden";
      said.textContent = "第 " + s.ordinal + " 句，" + (s.picked ? "入选" : "未选") + "，得分 " + figure(s.score) + "：";
      const mark = document.createElement("span");
      mark.className = "picked-mark";
      mark.setAttribute("aria-hidden", "true");
      mark.textContent = s.picked ? "✓" : "";
      const text = document.createElement("span");
      text.className = "text";
      text.textContent = s.text;
      button.append(said, mark, text);

      const detail = document.createElement("dl");
      detail.id = detailId;
      detail.className = "detail";
      detail.hidden = true;
      const row = (term, value) => {
        const dt = document.createElement("dt");
        dt.textContent = term;
        const dd = document.createElement("dd");
        dd.textContent = value;
        detail.append(dt, dd);
      };
      row("排名", String(s.rank));
      row("得分", figure(s.score) + (s.score !== s.rank_key ? "（排名按 " + s.rank_key + "）" : ""));
      row("关键词", s.keywords.length ? s.keywords.join("、") : "无");
      row("扣分", s.penalties.length
        ? s.penalties.map((p) => "÷" + figure(p.divisor) + " " + inWords(PENALTIES, p.reason)).join("；")
        : "无");
      row(s.picked ? "入选" : "未入选原因", s.picked ? "是" : inWords(REASONS, s.reason));

      button.addEventListener("click", () => {
        const open = button.getAttribute("aria-expanded") !== "true";
        button.setAttribute("aria-expanded", String(open));
        detail.hidden = !open;
      });
      li.append(button, detail);
      return li;
    });
    sentences.replaceChildren(...items);
    explainView.hidden = items.length === 0;
  }

  // ---------------------------------------------------------------------
  // Files: the bytes go to the server as they are; a file it refuses
  // leaves every box as it was. A text file brings no headline, so the one
  // typed stays: the window clears it, but undoably, and a page cannot undo
  // what its script wrote, so clearing it here would lose it for good.

  const REFUSED = {
    nul_byte: "不是文本文件，像是二进制数据",
    not_text: "不是文本文件：既不是 UTF-8 也不是 GB18030",
    invalid_utf8: "文本编码有误",
    body_too_large: "文件太大",
    too_large: "文件太大",
    out_of_memory: "文件太大，内存不足",
  };

  async function open(f) {
    showError("");
    try {
      const answer = await post("/v1/decode", f, "text/plain");
      content.value = answer.text;
      clearResult();
      status.textContent = "已打开“" + f.name + "”";
      content.focus();
    } catch (e) {
      const why = REFUSED[e.kind] ? REFUSED[e.kind] + "（" + e.message + "）" : e.message;
      showError("无法打开“" + f.name + "”：" + why);
    }
  }

  $("open").addEventListener("click", () => file.click());
  file.addEventListener("change", () => {
    if (file.files.length) open(file.files[0]);
    file.value = "";
  });
  document.addEventListener("dragover", (e) => {
    if (e.dataTransfer && [...e.dataTransfer.types].includes("Files")) e.preventDefault();
  });
  document.addEventListener("drop", (e) => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    if (e.dataTransfer.files.length > 1) {
      showError("一次只能打开一个文件");
      return;
    }
    open(e.dataTransfer.files[0]);
  });

  // ---------------------------------------------------------------------
  // Commands and keys

  $("article").addEventListener("submit", (e) => {
    e.preventDefault();
    summarise();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      summarise();
    }
  });
  $("clear").addEventListener("click", () => {
    title.value = "";
    content.value = "";
    clearResult();
    showError("");
    content.focus();
  });
  apiKey.addEventListener("change", () => sessionStorage.setItem(KEY_STORE, apiKey.value));

  async function copy(text, what) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      // Not a secure context (plain HTTP from another machine): the old way.
      const scratch = document.createElement("textarea");
      scratch.value = text;
      document.body.append(scratch);
      scratch.select();
      document.execCommand("copy");
      scratch.remove();
    }
    copied.textContent = "已复制" + what;
    setTimeout(() => { copied.textContent = ""; }, 3000);
  }
  $("copy-summary").addEventListener("click", () => copy(summary.value, "摘要"));
  $("copy-all").addEventListener("click", () => {
    const lines = [summary.value, keywords.textContent, status.textContent].join("\n");
    copy(lines, "摘要、关键词和状态");
  });
})();
