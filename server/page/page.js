// The Qilvo page: the window's boxes in a browser. It computes nothing of its
// own: a run is POST /v1/summarize, an opened file is POST /v1/decode (its
// bytes as they are, so the server tells GBK from UTF-8), a web page opened
// or a link dropped or pasted is POST /v1/extract, and what comes back is
// shown as it is. The page talks to its own server and nowhere else: a link
// is fetched by the server, when it was started to fetch.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const title = $("title"), content = $("content"), length = $("length"), explain = $("explain");
  const run = $("run"), summary = $("summary"), keywords = $("keywords"), status = $("status");
  const error = $("error"), file = $("file"), keyField = $("key-field"), apiKey = $("api-key");
  const explainView = $("explain-view"), sentences = $("sentences"), copied = $("copied");
  const dropHint = $("drop-hint"), loading = $("loading"), loadingText = $("loading-text");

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
  // is for people. Aborted through `signal`, it throws the AbortError.
  async function post(path, body, contentType, signal) {
    let response;
    try {
      response = await fetch(path, { method: "POST", headers: headers(contentType), body, signal });
    } catch (e) {
      if (e.name === "AbortError") throw e;
      throw new Error("连不上服务器（" + e.message + "）");
    }
    let answer = null;
    try {
      answer = await response.json();
    } catch (e) {
      if (e.name === "AbortError") throw e;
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

  // A run in progress; no other starts until it ends.
  let running = false;
  // The one web page being read (see Files and links), as its
  // AbortController: a newer one, Clear, Esc or the notice's button cancels
  // it. While it is read, the boxes wait for it and there is no run.
  let reading = null;

  // Start is pressed only when neither a run nor a reading (below) is on.
  function settle() {
    run.disabled = running || reading !== null;
  }

  async function summarise() {
    if (run.disabled) return;
    showError("");
    if (!content.value) {
      clearResult();
      status.textContent = NO_ARTICLE;
      return;
    }
    running = true;
    settle();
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
      running = false;
      settle();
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
  // Files and links. A file's bytes go to the server as they are; a web
  // page, opened or dropped as a file or fetched by the server from a link,
  // comes back as its article, which fills the boxes for the user to see
  // before the run. What the server refuses, or the user cancels, leaves
  // every box as it was.
  //
  // A text file brings no headline, so the one typed stays: the window
  // clears it, but undoably, and a page cannot undo what its script wrote,
  // so clearing it here would lose it for good. A web page's article goes
  // in as if typed, so that Ctrl+Z brings back what the boxes held.

  // Why the server refused, in the page's words; its own message follows.
  const REFUSED = {
    nul_byte: "不是文本文件，像是二进制数据",
    not_text: "不是文本文件：既不是 UTF-8 也不是 GB18030",
    invalid_utf8: "文本编码有误",
    body_too_large: "文件太大",
    too_large: "文件太大",
    out_of_memory: "文件太大，内存不足",
    not_html: "不是网页：内容为空或是二进制数据",
    no_article: "网页里找不到正文",
    fetch_disabled: "这台服务器不读取链接",
    fetch_refused: "服务器拒绝读取这个地址",
    fetch_timeout: "读取网页超时",
    fetch_failed: "读取网页失败",
  };

  function refusal(e) {
    const said = REFUSED[e.kind];
    if (!said) return e.message;
    return e.message ? said + "（" + e.message + "）" : said;
  }

  async function open(f) {
    if (await isPage(f)) {
      readPage((signal) => post("/v1/extract", f, "text/html", signal), "正在读取网页“" + f.name + "”…",
        () => "已打开网页“" + f.name + "”", "无法打开“" + f.name + "”：", PAGE_NOTICE_DELAY);
      return;
    }
    cancelReading();
    showError("");
    try {
      const answer = await post("/v1/decode", f, "text/plain");
      content.value = answer.text;
      clearResult();
      status.textContent = "已打开“" + f.name + "”";
      content.focus();
    } catch (e) {
      showError("无法打开“" + f.name + "”：" + refusal(e));
    }
  }

  // A web page by its name or type, or by how it starts: a page saved
  // under another name still opens as a page. The first bytes are looked
  // at as Latin-1, past a byte order mark and the NULs of UTF-16; the
  // server finds the page's real charset.
  const PAGE_NAME = /\.(html?|xhtml)$/i;
  const PAGE_TYPES = ["text/html", "application/xhtml+xml"];
  const PAGE_START = /^\s*(<!--|<(!doctype\s+html|html|head|body|meta|title|base|link|script|style)[\s>/])/i;

  async function isPage(f) {
    if (PAGE_NAME.test(f.name) || PAGE_TYPES.includes(f.type)) return true;
    let start;
    try {
      start = new TextDecoder("windows-1252").decode(await f.slice(0, 1024).arrayBuffer());
    } catch (e) {
      return false;  // unreadable: /v1/decode's answer will say so
    }
    return PAGE_START.test(start.replace(/^(\xef\xbb\xbf|\xff\xfe|\xfe\xff)/, "").replace(/\0/g, ""));
  }

  // A page from the server's own disk shows its notice only if it is slow;
  // a link shows it at once.
  const PAGE_NOTICE_DELAY = 400;

  function cancelReading() {
    if (reading) reading.abort();
  }

  // Reads a web page's article into the boxes: `send(signal)` asks the
  // server for it; `done(article)` is the status line after.
  async function readPage(send, notice, done, failure, noticeDelay) {
    cancelReading();
    const controller = new AbortController();
    reading = controller;
    showError("");
    title.readOnly = content.readOnly = true;
    settle();
    const showNotice = () => {
      loadingText.textContent = notice;
      loading.hidden = false;
    };
    const noticeTimer = noticeDelay ? setTimeout(showNotice, noticeDelay) : showNotice();
    try {
      const article = await send(controller.signal);
      if (controller.signal.aborted) return;
      title.readOnly = content.readOnly = false;
      if (article.title) typeInto(title, article.title);
      typeInto(content, article.text);
      content.setSelectionRange(0, 0);
      content.scrollTop = 0;
      clearResult();
      status.textContent = done(article);
    } catch (e) {
      if (e.name !== "AbortError") showError(failure + refusal(e));
    } finally {
      clearTimeout(noticeTimer);
      if (reading === controller) {
        reading = null;
        loading.hidden = true;
        title.readOnly = content.readOnly = false;
        settle();
      }
    }
  }

  // Puts `text` in place of a box's text as typing would, on the box's undo
  // list; where the browser will not, plainly.
  function typeInto(box, text) {
    box.focus();
    box.select();
    if (box.value === text) return;
    if (!text || !document.execCommand("insertText", false, text) || box.value !== text) box.value = text;
  }

  // Links are read by the server, when it was started to fetch them
  // (qilvo-server --fetch); /healthz says whether it was.
  let serverFetches = false;
  fetch("/healthz").then((r) => r.json()).then((health) => {
    serverFetches = health.fetch === true;
    if (serverFetches) dropHint.textContent = "粘贴文章或网址，或把文件、链接拖到这里。";
  }).catch(() => {});

  // `text` as an http(s) URL when it is one and nothing else, else null.
  function linkIn(text) {
    const t = text.trim();
    if (!/^https?:\/\/\S+$/i.test(t)) return null;
    try {
      const url = new URL(t);
      return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
    } catch (e) {
      return null;
    }
  }

  function readLink(url) {
    const send = async (signal) => {
      try {
        return await post("/v1/extract", JSON.stringify({ url }), "application/json", signal);
      } catch (e) {
        // The server's message names the link again; the page's names it already.
        if (e.kind) e.message = e.message.replace(/^"url" \S+: /, "");
        throw e;
      }
    };
    readPage(send,
      "正在读取链接“" + url + "”…", (article) => "已读取链接“" + (article.url || url) + "”",
      "无法读取链接“" + url + "”：", 0);
  }

  $("open").addEventListener("click", () => file.click());
  file.addEventListener("change", () => {
    if (file.files.length) open(file.files[0]);
    file.value = "";
  });
  $("cancel-reading").addEventListener("click", cancelReading);
  document.addEventListener("dragover", (e) => {
    const types = e.dataTransfer ? [...e.dataTransfer.types] : [];
    if (types.includes("Files") || types.includes("text/uri-list")) e.preventDefault();
  });
  document.addEventListener("drop", (e) => {
    if (!e.dataTransfer) return;
    if (e.dataTransfer.files.length) {
      e.preventDefault();
      if (e.dataTransfer.files.length > 1) {
        showError("一次只能打开一个文件");
        return;
      }
      open(e.dataTransfer.files[0]);
      return;
    }
    // A link: text/uri-list is one URL a line, with # comments.
    const links = e.dataTransfer.getData("text/uri-list").split(/\r?\n/)
      .filter((line) => line && !line.startsWith("#")).map(linkIn).filter(Boolean);
    if (!links.length) return;  // dropped as text
    e.preventDefault();
    if (!serverFetches) showError("这台服务器不读取链接：请把网页存成文件后打开，或粘贴文章");
    else if (links.length > 1) showError("一次只能读取一个链接");
    else readLink(links[0]);
  });
  content.addEventListener("paste", (e) => {
    if (!serverFetches || !e.clipboardData) return;
    const url = linkIn(e.clipboardData.getData("text/plain"));
    if (!url) return;
    e.preventDefault();
    readLink(url);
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
    } else if (e.key === "Escape" && reading) {
      e.preventDefault();
      cancelReading();
    }
  });
  $("clear").addEventListener("click", () => {
    cancelReading();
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
