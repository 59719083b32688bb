"""The web page in a real browser: Debian's headless Chromium driven by
Selenium, against the real server on 127.0.0.1. scripts/test runs it; set
QILVO_PAGE_SCREENSHOT=PATH to keep a picture of the page after a run."""
from __future__ import annotations

import base64
import http.server
import json
import os
import re
import shutil
import tempfile
import threading
import time
from pathlib import Path

import pytest

from articles import sample
from conftest import Server

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.select import Select  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 15  # seconds for anything the page does


@pytest.fixture(scope="module")
def browser():
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        pytest.skip("chromium and chromium-driver are not installed")
    profile = tempfile.mkdtemp(prefix="qilvo-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    # No sandbox (root in a container), no GPU, and nothing that reaches
    # out to the network on its own: the machine may have none.
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1200,1500", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})  # the console, for get_log
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture
def page(server, browser):
    browser.get(server.url)
    WebDriverWait(browser, WAIT).until(lambda d: d.execute_script("return document.readyState") == "complete")
    return browser


def by_id(driver, name):
    return driver.find_element(By.ID, name)


def value(driver, name) -> str:
    return by_id(driver, name).get_property("value")


def wait_for_run(driver) -> None:
    """Until the run in progress has shown its result or its error."""
    WebDriverWait(driver, WAIT).until(
        lambda d: by_id(d, "run").is_enabled() and by_id(d, "status").text != "正在摘要…"
        and (by_id(d, "status").text or by_id(d, "error").text))


def test_paste_an_article_and_run(page, cli):
    article, title = sample("default_article"), sample("default_title").strip()
    by_id(page, "title").send_keys(title)
    by_id(page, "content").send_keys(article)  # typed in, as a paste would put it
    assert value(page, "content") == article
    by_id(page, "run").click()
    wait_for_run(page)
    want = json.loads(cli.json(article.encode(), title))
    assert value(page, "summary") == want["summary"]
    assert by_id(page, "keywords").text == want["keyword_line"].strip()
    assert by_id(page, "status").text == want["status_line"]
    assert by_id(page, "error").get_attribute("hidden") is not None
    shot = os.environ.get("QILVO_PAGE_SCREENSHOT")
    if shot:
        # The picture for the README: the result, and one sentence opened.
        unpicked = page.find_elements(By.CSS_SELECTOR, "#sentences > li:not(.picked) > button")
        unpicked[0].click()
        page.execute_script("window.scrollTo(0, 0)")
        time.sleep(0.2)
        Path(shot).parent.mkdir(parents=True, exist_ok=True)
        page.save_screenshot(shot)


def test_open_a_gbk_file(page, cli, tmp_path):
    article = sample("sample2_article")
    gbk = tmp_path / "文章.txt"
    gbk.write_bytes(article.encode("gbk"))
    by_id(page, "title").send_keys("桐溪竹纸")
    by_id(page, "file").send_keys(str(gbk))
    WebDriverWait(page, WAIT).until(lambda d: value(d, "content") == article)
    assert value(page, "title") == "桐溪竹纸"  # a file brings no headline: the one typed stays
    assert "文章.txt" in by_id(page, "status").text
    by_id(page, "run").click()
    wait_for_run(page)
    assert value(page, "summary") == json.loads(cli.json(gbk.read_bytes(), "桐溪竹纸"))["summary"]


def test_ctrl_enter_runs(page):
    content = by_id(page, "content")
    content.send_keys(sample("sample3_article"))
    content.send_keys(Keys.CONTROL, Keys.ENTER)
    wait_for_run(page)
    assert by_id(page, "status").text.startswith("原文")
    assert value(page, "summary")
    assert value(page, "content") == sample("sample3_article")  # no line break typed into it


def test_the_explain_view_marks_the_picked_sentences(page, cli):
    article = sample("sample3_article")
    page.execute_script("document.getElementById('content').value = arguments[0]", article)
    Select(by_id(page, "length")).select_by_visible_text("<300字 英文x2")
    by_id(page, "run").click()
    wait_for_run(page)
    want = json.loads(cli.json(article.encode(), None, 300, explain=True))["sentences"]
    items = page.find_elements(By.CSS_SELECTOR, "#sentences > li")
    assert len(items) == len(want)
    assert [("picked" in li.get_attribute("class").split()) for li in items] == [s["picked"] for s in want]
    # A sentence not picked opens to its figures and the reason.
    i = next(k for k, s in enumerate(want) if not s["picked"])
    button = items[i].find_element(By.TAG_NAME, "button")
    assert button.get_attribute("aria-expanded") == "false"
    button.send_keys(Keys.ENTER)
    detail = items[i].find_element(By.TAG_NAME, "dl")
    assert detail.is_displayed() and button.get_attribute("aria-expanded") == "true"
    assert str(want[i]["rank"]) in detail.text


# An article that draws every reason the API gives (too long, ranked below,
# emptied by the cutting of its aside, a repeat) and four kinds of penalty:
# a numeral, a list mark, question words, a question mark.
REASONS_ARTICLE = """新桥今天正式通车，市民们一早就来到桥头参观。
一位老人说，他等这座新桥等了整整二十年。
三、新桥全长八百米，是全市最长的跨江大桥。
、新桥的设计由本市的设计院完成，历时三年。
新桥的建设资金来自市财政和银行贷款。
新桥通车后是否会缓解交通拥堵，市民们十分关心。
新桥通车以后，市区的交通会不会变得更好？
新桥有夜景灯光。（这是一段只有插入语的句子） 新桥周末开放。
新桥今天正式通车，市民们一早就来到桥头参观。
新桥的通车让两岸居民的往来更加方便，也让沿江的商铺迎来了更多的顾客，附近的房价也随之上涨，许多外地游客专程赶来观看这座新桥的夜景灯光秀，场面十分热闹。
市长表示，新桥将缩短两岸的通勤时间。
"""


def test_the_explain_view_speaks_chinese(page, cli):
    page.execute_script("document.getElementById('content').value = arguments[0]", REASONS_ARTICLE)
    by_id(page, "title").send_keys("新桥通车")
    by_id(page, "run").click()
    wait_for_run(page)
    want = json.loads(cli.json(REASONS_ARTICLE.encode(), "新桥通车", explain=True))["sentences"]
    assert {re.sub(r"\d+", "N", s.get("reason", "")) for s in want} >= {
        "repeats sentence N", "empty once its asides and leading clause were cut",
        "too long for what was left: N bytes, N of N left", "ranked below sentence N, where the taking stopped"}
    assert len({p["reason"].split()[0] for s in want for p in s["penalties"]}) == 4
    items = page.find_elements(By.CSS_SELECTOR, "#sentences > li")
    assert len(items) == len(want)
    for li, s in zip(items, want):
        said = {dt.get_attribute("textContent"): dt.find_element(By.XPATH, "following-sibling::dd[1]")
                .get_attribute("textContent") for dt in li.find_elements(By.TAG_NAME, "dt")}
        # The score cut to two decimals; the JSON keeps every digit.
        assert re.fullmatch(r"\d+(\.\d\d?)?(（排名按 \d+）)?", said["得分"]), said["得分"]
        # Reasons and penalties in Chinese, with their figures and the character found.
        english = [s.get("reason", "")] + [p["reason"] for p in s["penalties"]]
        chinese = said.get("未入选原因", "") + said["扣分"]
        assert not re.search(r"[A-Za-z]", chinese), chinese
        for kept in re.findall(r"\d+|[^\x00-\x7f]+", " ".join(english)):
            assert kept in chinese, (kept, chinese)
        for p in s["penalties"]:
            assert f"÷{p['divisor']:g}" in chinese


def test_a_long_token_wraps_in_a_narrow_window(page, tmp_path):
    token = "http://127.0.0.1/" + "a1b2c3d4e5" * 30  # a URL in the text; nothing goes there
    article = "".join(f"The council put the bridge report at {token} for {who} to read on Monday.\n"
                      for who in ("everyone", "the residents", "the press"))
    page.set_window_size(400, 1000)
    try:
        page.execute_script("document.getElementById('content').value = arguments[0]", article)
        by_id(page, "title").send_keys("Bridge report " + token)
        by_id(page, "run").click()
        wait_for_run(page)
        assert token.split("/")[-1][:40] in by_id(page, "keywords").text
        for button in page.find_elements(By.CSS_SELECTOR, "#sentences > li > button"):
            button.send_keys(Keys.ENTER)
        bad = tmp_path / ("x" * 200 + ".txt")  # a long name in the error
        bad.write_bytes(b"\0")
        by_id(page, "file").send_keys(str(bad))
        WebDriverWait(page, WAIT).until(lambda d: by_id(d, "error").text)
        scroll, client = page.execute_script(
            "const e = document.documentElement; return [e.scrollWidth, e.clientWidth]")
        assert client <= 400 and scroll <= client
    finally:
        page.set_window_size(1200, 1500)


def test_the_console_stays_clean(browser):
    # A server of its own: the browser asks a server it has not seen for its
    # icon, unless the page names one, and remembers when there was none.
    fresh = Server()
    try:
        browser.get_log("browser")  # what earlier tests left there
        browser.get(fresh.url)
        WebDriverWait(browser, WAIT).until(lambda d: d.execute_script("return document.readyState") == "complete")
        by_id(browser, "content").send_keys(sample("sample3_article"))
        by_id(browser, "run").click()
        wait_for_run(browser)
        assert [e["message"] for e in browser.get_log("browser") if e["level"] in ("SEVERE", "WARNING")] == []
    finally:
        assert fresh.stop() == 0


def test_a_bad_file_says_so_and_keeps_the_text(page, tmp_path):
    by_id(page, "title").send_keys("标题")
    by_id(page, "content").send_keys("原来的文字")
    bad = tmp_path / "picture.txt"
    bad.write_bytes(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR")
    by_id(page, "file").send_keys(str(bad))
    WebDriverWait(page, WAIT).until(lambda d: by_id(d, "error").text)
    message = by_id(page, "error").text
    assert "picture.txt" in message and "不是文本文件" in message
    assert value(page, "content") == "原来的文字"
    assert value(page, "title") == "标题"


def test_the_keyboard_reaches_every_control_in_order(page):
    by_id(page, "title").click()
    order = ["title"]
    for _ in range(9):
        page.switch_to.active_element.send_keys(Keys.TAB)
        order.append(page.switch_to.active_element.get_attribute("id"))
    assert order == ["title", "clear", "length", "run", "content", "open", "explain", "summary", "copy-summary",
                     "copy-all"]
    # Every control has a name a screen reader can say.
    for name in ("title", "content", "length", "summary", "explain"):
        assert page.find_elements(By.CSS_SELECTOR, f"label[for='{name}'], label > #{name}"), name


# ---------------------------------------------------------------------------
# Web pages: opened or dropped as files, and links read by the server.

PAGES = Path(__file__).resolve().parents[1] / "extract" / "pages"


def web_page(title: str, article: str) -> bytes:
    """A news page around `article`, one paragraph a line, with the site's
    furniture around it."""
    paragraphs = "".join(f"<p>{line}</p>\n" for line in article.splitlines() if line)
    return (f"<!doctype html><html><head><meta charset=\"utf-8\"><title>{title} - Ashby Vale Courier</title></head>"
            f"<body><nav><a href=\"/\">Home</a> <a href=\"/city\">City</a></nav><article><h1>{title}</h1>\n"
            f"{paragraphs}</article><footer>Contact us</footer></body></html>").encode()


def extracted(server, page: bytes) -> dict:
    """The article the server reads from `page`: what the boxes must show."""
    r = server.request("POST", "/v1/extract", page, {"Content-Type": "text/html"})
    assert r.status == 200, r
    return r.json()


def drop(driver, target_id: str, *, uri_list=None, file_name=None, file_bytes=None) -> bool:
    """Drops a link or a file on an element as a browser would hand it to
    the page; whether the page took the drop (prevented its default)."""
    return driver.execute_script("""
        const [id, uriList, name, b64] = arguments;
        const data = new DataTransfer();
        if (uriList !== null) { data.setData("text/uri-list", uriList); data.setData("text/plain", uriList); }
        if (name !== null) {
          const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          data.items.add(new File([bytes], name));
        }
        const target = document.getElementById(id);
        target.dispatchEvent(new DragEvent("dragover", {dataTransfer: data, bubbles: true, cancelable: true}));
        const e = new DragEvent("drop", {dataTransfer: data, bubbles: true, cancelable: true});
        target.dispatchEvent(e);
        return e.defaultPrevented;
        """, target_id, uri_list, file_name, None if file_bytes is None else base64.b64encode(file_bytes).decode())


def wait_for_boxes(driver, want: dict) -> None:
    WebDriverWait(driver, WAIT).until(lambda d: value(d, "content") == want["text"] or by_id(d, "error").text)
    assert by_id(driver, "error").text == ""
    assert value(driver, "content") == want["text"]
    assert value(driver, "title") == want["title"]


@pytest.mark.parametrize("name,source,how", [
    ("报道.html", "gbk_meta.html", "input"),       # GBK, named by its meta tag
    ("报道.HTM", "gbk_none.html", "input"),        # GBK, no charset at all: the server finds it
    ("saved.txt", "script_before_html.html", "input"),  # a page under a text file's name
    ("page", "utf8_bom.html", "drop"),
])
def test_open_a_web_page(page, server, cli, tmp_path, name, source, how):
    data = (PAGES / source).read_bytes()
    want = extracted(server, data)
    assert want["title"] and want["text"]
    by_id(page, "title").send_keys("打出的标题")
    if how == "input":
        path = tmp_path / name
        path.write_bytes(data)
        by_id(page, "file").send_keys(str(path))
    else:
        assert drop(page, "content", file_name=name, file_bytes=data)
    wait_for_boxes(page, want)
    assert name in by_id(page, "status").text
    # The run is the page's summary: the article under its own title.
    by_id(page, "run").click()
    wait_for_run(page)
    assert value(page, "summary") == json.loads(cli.run(["--format", "json", "--input", "html"], data))["summary"]


@pytest.mark.parametrize("data,said", [
    ((PAGES / "no_article.html").read_bytes(), "网页里找不到正文"),
    (b"<html>\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0", "不是网页"),
])
def test_a_web_page_without_an_article_says_so_and_keeps_the_boxes(page, tmp_path, data, said):
    by_id(page, "title").send_keys("标题")
    by_id(page, "content").send_keys("原来的文字")
    bad = tmp_path / "list.html"
    bad.write_bytes(data)
    by_id(page, "file").send_keys(str(bad))
    WebDriverWait(page, WAIT).until(lambda d: by_id(d, "error").text)
    message = by_id(page, "error").text
    assert message.startswith("无法打开“list.html”：") and said in message, message
    assert (value(page, "title"), value(page, "content")) == ("标题", "原来的文字")
    assert not by_id(page, "title").get_property("readOnly") and by_id(page, "run").is_enabled()


class FixtureSite:
    """Web pages on 127.0.0.1, port 0, for the server to fetch: Python's
    own HTTP server in a thread. /slow.html answers only once released
    (or after WAIT seconds)."""

    def __init__(self, pages: dict) -> None:
        self.release = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the standard library's name)
                if self.path == "/slow.html":
                    site.release.wait(WAIT)
                status, body = pages.get(self.path, (404, b"<html><body>Not here</body></html>"))
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except ConnectionError:
                    pass  # the server gave up waiting: as a slow site sees it

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"

    def url(self, path: str) -> str:
        return self.base + path

    def close(self) -> None:
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(WAIT)


ARTICLE_PAGE = web_page(sample("sample3_title").strip(), sample("sample3_article"))


@pytest.fixture(scope="module")
def site():
    s = FixtureSite({"/article.html": (200, ARTICLE_PAGE), "/slow.html": (200, ARTICLE_PAGE),
                     "/gbk.html": (200, (PAGES / "gbk_meta.html").read_bytes()),
                     "/list.html": (200, (PAGES / "no_article.html").read_bytes())})
    yield s
    s.close()


@pytest.fixture(scope="module")
def fetching_server():
    s = Server("--fetch", "--fetch-allow-private")
    yield s
    assert s.stop() == 0


def open_page(driver, server, fetches: bool):
    """The page, once it knows from /healthz whether its server fetches
    links (until then a link is text)."""
    driver.get(server.url)
    WebDriverWait(driver, WAIT).until(lambda d: d.execute_script("return document.readyState") == "complete")
    if fetches:  # the hint then names links
        WebDriverWait(driver, WAIT).until(lambda d: "链接" in by_id(d, "drop-hint").text)
    else:
        WebDriverWait(driver, WAIT).until(lambda d: d.execute_script(
            "return performance.getEntriesByType('resource').some((e) => e.name.endsWith('/healthz'))"))
        time.sleep(0.2)  # its answer read
    return driver


@pytest.fixture
def fetching_page(fetching_server, browser):
    return open_page(browser, fetching_server, True)


def paste(driver, target_id: str, text: str) -> bool:
    """Pastes `text` into an element as the browser hands a paste to the
    page; whether the page took it (prevented its default)."""
    return driver.execute_script("""
        const data = new DataTransfer();
        data.setData("text/plain", arguments[1]);
        const e = new ClipboardEvent("paste", {clipboardData: data, bubbles: true, cancelable: true});
        document.getElementById(arguments[0]).dispatchEvent(e);
        return e.defaultPrevented;
        """, target_id, text)


def test_paste_or_drop_a_link(fetching_page, fetching_server, site, cli):
    page = fetching_page
    want = extracted(fetching_server, ARTICLE_PAGE)
    by_id(page, "title").send_keys("打出的标题")
    by_id(page, "content").send_keys("原来的文字")
    assert paste(page, "content", "  " + site.url("/article.html") + "\n")
    wait_for_boxes(page, want)
    assert site.url("/article.html") in by_id(page, "status").text
    by_id(page, "run").click()
    wait_for_run(page)
    assert value(page, "summary") == json.loads(cli.run(["--format", "json", "--input", "html"], ARTICLE_PAGE))["summary"]
    # What the boxes held comes back with Ctrl+Z.
    by_id(page, "content").send_keys(Keys.CONTROL, "z")
    assert value(page, "content") == "原来的文字"
    by_id(page, "title").send_keys(Keys.CONTROL, "z")
    assert value(page, "title") == "打出的标题"

    # A link dropped: a GBK page, its charset from its meta tag.
    want = extracted(fetching_server, (PAGES / "gbk_meta.html").read_bytes())
    assert drop(page, "content", uri_list="# a comment\r\n" + site.url("/gbk.html"))
    wait_for_boxes(page, want)


@pytest.mark.parametrize("path,said", [
    ("/missing.html", "读取网页失败（HTTP status 404 Not Found）"),
    ("/list.html", "网页里找不到正文"),
])
def test_a_link_that_fails_says_why_and_keeps_the_boxes(fetching_page, site, path, said):
    page = fetching_page
    by_id(page, "title").send_keys("标题")
    by_id(page, "content").send_keys("原来的文字")
    assert paste(page, "content", site.url(path))
    WebDriverWait(page, WAIT).until(lambda d: by_id(d, "error").text)
    message = by_id(page, "error").text
    assert message.startswith("无法读取链接“" + site.url(path) + "”：") and said in message, message
    assert (value(page, "title"), value(page, "content")) == ("标题", "原来的文字")
    assert by_id(page, "loading").get_attribute("hidden") is not None and by_id(page, "run").is_enabled()


def test_a_slow_link_shows_its_notice_and_cancels(fetching_page, site):
    page = fetching_page
    by_id(page, "title").send_keys("标题")
    by_id(page, "content").send_keys("原来的文字")
    assert by_id(page, "loading").get_attribute("hidden") is not None  # nothing shows until used
    for cancel in ("escape", "button"):
        site.release.clear()
        assert paste(page, "content", site.url("/slow.html"))
        notice = by_id(page, "loading")
        WebDriverWait(page, WAIT).until(lambda d: notice.is_displayed())
        assert "正在读取链接" in notice.text and site.url("/slow.html") in notice.text
        assert not by_id(page, "run").is_enabled()
        if cancel == "escape":
            by_id(page, "content").send_keys(Keys.ESCAPE)
        else:
            by_id(page, "cancel-reading").click()
        WebDriverWait(page, WAIT).until(lambda d: not notice.is_displayed())
        site.release.set()  # the server's answer, now unwanted, must change nothing
        time.sleep(0.5)
        assert (value(page, "title"), value(page, "content")) == ("标题", "原来的文字")
        assert by_id(page, "error").text == "" and by_id(page, "run").is_enabled()
        assert not by_id(page, "content").get_property("readOnly")


@pytest.mark.parametrize("args,path,said", [
    (["--fetch"], "/article.html", "服务器拒绝读取这个地址"),  # 127.0.0.1 is private
    (["--fetch", "--fetch-allow-private", "--fetch-timeout", "0.5"], "/slow.html", "读取网页超时"),
])
def test_a_link_the_server_will_not_or_cannot_fetch(browser, site, args, path, said):
    guarded = Server(*args)
    site.release.clear()
    try:
        page = open_page(browser, guarded, True)
        by_id(page, "content").send_keys("原来的文字")
        assert paste(page, "content", site.url(path))
        WebDriverWait(page, WAIT).until(lambda d: by_id(d, "error").text)
        assert said in by_id(page, "error").text
        assert value(page, "content") == "原来的文字"
    finally:
        site.release.set()
        assert guarded.stop() == 0


def test_without_fetching_a_link_is_text(browser, server, site):
    page = open_page(browser, server, False)
    assert "链接" not in by_id(page, "drop-hint").text
    by_id(page, "content").send_keys("原来的文字")
    assert not paste(page, "content", site.url("/article.html"))  # an ordinary paste
    assert drop(page, "content", uri_list=site.url("/article.html"))
    assert "这台服务器不读取链接" in by_id(page, "error").text
    assert value(page, "content") == "原来的文字"
    assert not drop(page, "content", uri_list="ftp://127.0.0.1/notes.txt")  # not a web link: as text
