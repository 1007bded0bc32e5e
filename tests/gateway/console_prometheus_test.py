"""The gateway's /metrics as a real Prometheus (Debian's) scrapes it: the
exposition passes `promtool check metrics`, Prometheus's query API gives
korvan_reads_total for every reader, and korvan_reader_up goes to 0 for a
reader that was killed. Prometheus listens on a free loopback port, with a
scrape configuration written here and a scrape every second.

  console_prometheus_test.py --gateway PATH"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_kit  # noqa: E402

ARGS = None


class ScrapedByPrometheus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = console_kit.Site(ARGS.gateway)
        cls.port = console_kit.free_port()
        config = os.path.join(cls.site.dir, "prometheus.yml")
        with open(config, "w") as file:
            file.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                       "scrape_configs:\n  - job_name: korvan-gateway\n"
                       f"    static_configs:\n      - targets: ['127.0.0.1:{cls.site.http_port}']\n")
        cls.prometheus = console_kit.Process(
            ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={os.path.join(cls.site.dir, 'tsdb')}",
             f"--web.listen-address=127.0.0.1:{cls.port}", "--log.level=warn"])

    @classmethod
    def tearDownClass(cls):
        cls.prometheus.kill()
        cls.site.close()

    def query(self, expression):
        """The instant vector of a PromQL expression as {reader: value}; empty while Prometheus is not up."""
        url = f"http://127.0.0.1:{self.port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
        try:
            with urllib.request.urlopen(url, timeout=5) as response:
                result = json.load(response)["data"]["result"]
        except OSError:
            return {}
        return {sample["metric"].get("reader", ""): float(sample["value"][1]) for sample in result}

    def wait_for(self, condition, timeout, what):
        self.assertTrue(console_kit.wait_until(condition, timeout, 0.25),
                        what + "\n" + self.prometheus.output()[-2000:] + "\n" + self.site.gateway.output()[-2000:])

    def test_1_the_exposition_passes_promtool(self):
        status, exposition = self.site.get("/metrics")
        self.assertEqual(status, 200)
        check = subprocess.run([shutil.which("promtool"), "check", "metrics"], input=exposition, text=True,
                               capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr + exposition)
        self.assertIn("korvan_messages_published_total", exposition)

    def test_2_prometheus_has_the_reads_of_every_reader_and_sees_a_killed_one_down(self):
        readers = {"dock-1", "dock-2", "gate-3"}
        self.wait_for(lambda: set(self.query("sum by (reader) (korvan_reads_total) > 0")) == readers, 60,
                      "korvan_reads_total of every reader")
        self.assertEqual(set(self.query('korvan_reader_up == 1')), readers)
        self.assertEqual(self.query("korvan_broker_connected"), {"": 1.0})
        self.site.sims["gate-3"].kill(signal.SIGKILL)
        self.wait_for(lambda: self.query('korvan_reader_up{reader="gate-3"}') == {"gate-3": 0.0}, 20,
                      "gate-3 down")
        self.assertEqual(self.query('korvan_reader_up{reader="dock-1"}'), {"dock-1": 1.0})
        self.assertEqual(self.query('korvan_reader_state{reader="gate-3",state="disconnected"}'), {"gate-3": 1.0})


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--gateway", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
