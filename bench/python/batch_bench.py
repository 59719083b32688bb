"""Articles and pages per second from Python, on the mix of bench/batch/batch_bench.cc:
240 generated articles, half Chinese and half English, sizes spread evenly
on a log scale from 300 bytes to 20 KB, each with a headline.

  - qilvo.summarize in a loop; on 2 Python threads;
  - qilvo.summarize_many with 1 and 2 workers;
  - qilvo.dask.summarize_bag on a LocalCluster of 2 worker processes, once
    the cluster is up: with the articles sent from the client, and with
    them already on the workers, for the mix and for the mix ten times
    over; every result checked against the serial ones;
  - the same mix through jieba's TextRank and TF-IDF keyword extraction
    (python3-jieba), for scale: less work than a summary;
  - the cost of the Python call on one 2,000-character Chinese article,
    against the same run timed inside C++;
  - web pages around generated articles of the same sizes (the Chinese
    ones in GBK with a <meta charset>): qilvo.extract and
    summarize(html=...) in a loop, summarize_many(html=...) with 1 and 2
    workers.

Run it with the interpreter the package is installed in (scripts/test
makes one):

    build-test/python-venv/bin/python bench/python/batch_bench.py [--repeat N] [--no-dask] [--no-peer]

Numbers are the best of N timed rounds (default 5). Not a test: nothing
here fails on a slow machine.
"""
from __future__ import annotations

import argparse
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "python"))

import qilvo  # noqa: E402
from articles import batch_mix, generated, page  # noqa: E402


def best_time(run, repeat):
    return best_times({"": run}, repeat)[""]


def best_times(runs, repeat):
    """The best time of each run over `repeat` rounds. Each round runs every
    one once, in turn, so that on a machine shared with other work each
    gets its share of the quiet moments."""
    best = {name: float("inf") for name in runs}
    for _ in range(repeat):
        for name, run in runs.items():
            start = time.perf_counter()
            run()
            best[name] = min(best[name], time.perf_counter() - start)
    return best


def report(name, count, seconds, note="", unit="articles"):
    print(f"{name:<52} {count / seconds:>10.1f} {unit}/s  {seconds * 1000:>9.1f} ms{('  ' + note) if note else ''}",
          flush=True)


def bench_qilvo(mix, repeat):
    texts = [t for t, _ in mix]
    titles = [h for _, h in mix]
    serial = [qilvo.summarize(t, h) for t, h in mix]
    with ThreadPoolExecutor(2) as pool:
        runs = {
            "summarize in a loop": lambda: [qilvo.summarize(t, h) for t, h in mix],
            "summarize on 2 Python threads": lambda: list(pool.map(qilvo.summarize, texts, titles)),
            "summarize_many, workers=1": lambda: qilvo.summarize_many(texts, titles, workers=1),
            "summarize_many, workers=2": lambda: qilvo.summarize_many(texts, titles, workers=2),
        }
        for run in runs.values():
            assert run() == serial
        best = best_times(runs, repeat)
    for name, seconds in best.items():
        report(name, len(mix), seconds)
    rates = {name: len(mix) / seconds for name, seconds in best.items()}
    ratio = rates["summarize_many, workers=2"] / rates["summarize_many, workers=1"]
    print(f"{'':<52} summarize_many 2 workers / 1 worker: {ratio:.2f}x")
    return serial, {"many2": rates["summarize_many, workers=2"]}


def _same(partition, round_):
    """The partition as it is. Each timed round passes its own number, so
    that its tasks have keys of their own: Dask would otherwise hand back
    the results of the round before while it still holds them."""
    return partition


def bench_dask(mix, serial, rates, repeat):
    import dask.bag as db
    from distributed import Client, LocalCluster, wait

    from qilvo.dask import summarize_bag

    start = time.perf_counter()
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    print(f"{'LocalCluster of 2 worker processes: up in':<52} {time.perf_counter() - start:>10.2f} s", flush=True)
    try:
        rounds = iter(range(1_000_000))
        # A compute has a fixed cost of some tens of milliseconds: the mix ten
        # times over shows the rate once that is shared by more articles.
        for copies, partitions in ((1, 8), (1, 24), (10, 8)):
            items = [{"text": t, "title": h} for t, h in mix] * copies
            bag = db.from_sequence(items, npartitions=partitions)
            on_workers = bag.persist()
            wait(on_workers)
            for source, where in ((bag, "from the client"), (on_workers, "on the workers")):
                def run():
                    return summarize_bag(source.map_partitions(_same, next(rounds))).compute()

                assert run() == serial * copies
                seconds = best_time(run, repeat)
                report(f"dask bag, {len(items)} articles, {partitions} partitions, {where}", len(items), seconds,
                       f"{seconds * rates['many2'] / len(items):.2f}x the time of summarize_many, 2 workers")
    finally:
        client.close()
        cluster.close()


def bench_peer(mix, repeat):
    try:
        import jieba
        import jieba.analyse
    except ImportError:
        print("jieba: not installed (python3-jieba), skipped")
        return
    jieba.setLogLevel(60)
    jieba.initialize()  # loads its dictionary once, outside the timing
    seconds = best_time(lambda: [jieba.analyse.textrank(t, topK=3) for t, _ in mix], max(1, repeat // 2))
    report("jieba TextRank keywords (topK=3)", len(mix), seconds)
    seconds = best_time(lambda: [jieba.analyse.extract_tags(t, topK=3) for t, _ in mix], max(1, repeat // 2))
    report("jieba TF-IDF keywords (topK=3)", len(mix), seconds)


def bench_call_overhead(repeat):
    article = generated("chinese", 4000, 77)  # 2,000 characters
    title = generated("chinese", 24, 78)
    calls = 100
    best = best_times({
        "c++": lambda: qilvo._qilvo._time_summarize(article, title, 200, False, calls),
        "python": lambda: [qilvo.summarize(article, title) for _ in range(calls)],
        "gbk": lambda: [qilvo.summarize(article.encode("gbk"), title) for _ in range(calls)],
    }, repeat * 4)
    in_cpp, in_python = best["c++"] / calls, best["python"] / calls
    print(f"call overhead, {len(article)}-character Chinese article: run {in_cpp * 1e6:.0f} us in C++, "
          f"{in_python * 1e6:.0f} us through qilvo.summarize: {(in_python - in_cpp) / in_python * 100:.1f}% of the call")
    print(f"{'':<52} GBK bytes in (encoded for each call): {best['gbk'] / calls * 1e6:.0f} us a call")


def bench_pages(repeat):
    rng_sizes = [len(t.encode("utf-8")) for t, _ in batch_mix()]
    pages = []
    for i, size in enumerate(rng_sizes):
        if i % 2:
            pages.append(page("english", i + 1, title=f"Bridge story {i}", size=size).encode("utf-8"))
        else:
            pages.append(page("chinese", i + 1, title=f"新桥报道{i}", meta_charset="gbk", size=size).encode("gbk"))
    size = statistics.mean(len(p) for p in pages)
    serial = [qilvo.summarize(html=p) for p in pages]
    runs = {
        "extract in a loop": lambda: [qilvo.extract(p) for p in pages],
        "summarize(html=) in a loop": lambda: [qilvo.summarize(html=p) for p in pages],
        "summarize_many(html=), workers=1": lambda: qilvo.summarize_many(html=pages, workers=1),
        "summarize_many(html=), workers=2": lambda: qilvo.summarize_many(html=pages, workers=2),
    }
    for name, run in runs.items():
        if name != "extract in a loop":
            assert run() == serial
    best = best_times(runs, repeat)
    print(f"{len(pages)} pages, {size / 1000:.1f} KB on average")
    for name, seconds in best.items():
        report(name, len(pages), seconds, f"{seconds / len(pages) * 1e6:.0f} us a page", unit="pages")
    ratio = best["summarize(html=) in a loop"] / best["extract in a loop"]
    print(f"{'':<52} a page's summary / its extraction alone: {ratio:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="timed rounds of each (the best counts)")
    parser.add_argument("--no-dask", action="store_true", help="leave out the Dask cluster")
    parser.add_argument("--no-peer", action="store_true", help="leave out jieba")
    args = parser.parse_args()

    mix = batch_mix()
    size = statistics.mean(len(t.encode("utf-8")) for t, _ in mix)
    print(f"qilvo {qilvo.__version__}; {len(mix)} articles, {size / 1000:.1f} KB of UTF-8 on average; "
          f"best of {args.repeat}")
    serial, rates = bench_qilvo(mix, args.repeat)
    if not args.no_dask:
        bench_dask(mix, serial, rates, args.repeat)
    if not args.no_peer:
        bench_peer(mix, args.repeat)
    bench_call_overhead(args.repeat)
    bench_pages(args.repeat)


if __name__ == "__main__":
    main()
