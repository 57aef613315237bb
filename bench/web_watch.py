#!/usr/bin/env python3
"""/watch on loopback with a cold cache: the time from the page's request to the first picture of
the game on its canvas, and the bytes (as sent, compressed) the browser took before that picture,
the music's recordings apart. Each run is a fresh headless Chromium with an empty profile against
the real quorix-scores on SQLite serving the web build.

    bench/web_watch.py [--runs N] [BUILD_DIR [WEB_DIR]]

Prints one line per run and the median; run it on a quiet machine and say what its load was."""
import argparse
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
import chromium  # noqa: E402
import test_web  # noqa: E402


def one_run(service, hash_):
    with chromium.Browser() as browser:
        browser.page("Network.enable")
        browser.page("Network.setCacheDisabled", cacheDisabled=True)
        browser.page("Emulation.setDeviceMetricsOverride", width=1000, height=760, deviceScaleFactor=1,
                     mobile=False)
        browser.events.clear()
        browser.page("Page.navigate", url=f"{service.url}/watch/{hash_}")
        first = browser.wait_for("window.quorixFirstPictureAt", timeout=60, poll=0.02)
        # Everything the page took by then, the music's recordings apart (they come as it plays).
        urls, sent = {}, 0
        for e in browser.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Network.requestWillBeSent":
                urls[params["requestId"]] = params["request"]["url"]
            elif method == "Network.loadingFinished":
                if "/web/music/" not in urls.get(params["requestId"], ""):
                    sent += params["encodedDataLength"]
        return first, sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("web", nargs="?", default="build-web/web")
    args = parser.parse_args()
    test_web.BUILD, test_web.WEB = args.build, args.web
    test_web.STAGE = os.path.join(args.build, "stage")
    journal = os.path.join(args.build, "tests", "scores", "journals", "played.qrj")
    service = test_web.Service()
    try:
        hash_ = service.submit(journal)["journal"]
        times, sizes = [], []
        for run in range(args.runs):
            ms, sent = one_run(service, hash_)
            times.append(ms)
            sizes.append(sent)
            print(f"run {run + 1}: first picture {ms:.0f} ms after the request, {sent / 1e6:.2f} MB before it")
        print(f"median: {statistics.median(times):.0f} ms, {statistics.median(sizes) / 1e6:.2f} MB "
              f"(goal: 1000 ms, 3 MB); load: {os.getloadavg()[0]:.2f}")
    finally:
        service.stop()


if __name__ == "__main__":
    main()
