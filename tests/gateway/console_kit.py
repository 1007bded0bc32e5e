"""What the web console's end-to-end tests share: mosquitto on a free loopback
port, virtual readers, the gateway program with [http], a consumer of what is
on the wire (paho-mqtt) and a headless Chromium. Everything listens on and
talks to 127.0.0.1 only; every process is ended with the test."""
import json
import os
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

import paho.mqtt.client as mqtt

TAGS_CSV = """epc,tid,user,access_password,kill_password,antennas,path_loss
3074257BF7194E4000001A85,,,,,1|2,8
3074257BF7194E4000001A86,,,,,1|2,10
3074257BF7194E4000001A87,,,,,2,12
3074257BF7194E4000001A88,,,,,1,9
E20034120000000000001001,,,,,1|2,14
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, timeout=15.0, interval=0.05):
    """Polls until condition() is true; its last value (false when the time ran out)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Process:
    """A program whose standard output and error are collected by a thread."""

    def __init__(self, argv, **kwargs):
        self.lines = []
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def output(self):
        return "\n".join(self.lines)

    def kill(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Site:
    """mosquitto, virtual readers and the gateway with its console, in a scratch directory."""

    def __init__(self, gateway_binary, readers=("dock-1", "dock-2", "gate-3")):
        self.scratch = tempfile.TemporaryDirectory(prefix="korvan-console-")
        self.dir = self.scratch.name
        self.processes = []
        try:
            self._start(gateway_binary, readers)
        except BaseException:
            self.close()
            raise

    def _start(self, gateway_binary, readers):
        self.broker_port = free_port()
        with open(os.path.join(self.dir, "mosquitto.conf"), "w") as conf:
            conf.write(f"listener {self.broker_port} 127.0.0.1\nallow_anonymous true\n"
                       + ("user root\n" if os.getuid() == 0 else ""))
        self.broker = self._spawn(["mosquitto", "-c", os.path.join(self.dir, "mosquitto.conf")])
        if not wait_until(lambda: self._accepts(self.broker_port), 10):
            raise RuntimeError("mosquitto did not start: " + self.broker.output())
        with open(os.path.join(self.dir, "tags.csv"), "w") as tags:
            tags.write(TAGS_CSV)
        # dock-1: GS1 tags on two antennas; dock-2: generated tags; gate-3: LLRP.
        sim_args = [["--tags", os.path.join(self.dir, "tags.csv")], ["--random-tags", "6", "--seed", "4"],
                    ["--llrp", "127.0.0.1:0", "--random-tags", "4", "--seed", "9"]]
        self.sims = {}
        entries = ""
        for index, reader in enumerate(readers):
            sim = self._spawn([os.environ["KORVAN_SIM"], "--tcp", "127.0.0.1:0", "--discovery-port", "0"]
                              + sim_args[index % len(sim_args)])
            if not wait_until(lambda: "ready" in sim.lines, 10):
                raise RuntimeError("virtual reader did not start: " + sim.output())
            ports = {line.split()[1]: int(line.rsplit(":", 1)[1]) for line in sim.lines if line.startswith("listening ")}
            address = f"llrp://127.0.0.1:{ports['llrp']}" if "llrp" in ports else f"korvan://127.0.0.1:{ports['tcp']}"
            self.sims[reader] = sim
            entries += f'\n[[reader]]\nid = "{reader}"\naddress = "{address}"\npause_ms = 150\nbatch_linger_ms = 50\n'
        self.http_port = free_port()
        self.url = f"http://127.0.0.1:{self.http_port}/"
        with open(os.path.join(self.dir, "gateway.toml"), "w") as conf:
            conf.write(f'[broker]\nurl = "mqtt://127.0.0.1:{self.broker_port}"\nclient_id = "gw-console"\n'
                       f'spool_dir = ""\nhealth_s = 1\n\n[backoff]\nmin_ms = 200\nmax_ms = 400\n\n'
                       f'[http]\nlisten = "127.0.0.1:{self.http_port}"\n' + entries)
        self.gateway = self._spawn([gateway_binary, "--config", os.path.join(self.dir, "gateway.toml")])
        if not wait_until(lambda: any("web console on" in line for line in self.gateway.lines), 15):
            raise RuntimeError("the gateway's console did not start: " + self.gateway.output())

    def _spawn(self, argv):
        process = Process(argv)
        self.processes.append(process)
        return process

    @staticmethod
    def _accepts(port):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", port)) == 0

    def get(self, path, headers=None):
        """(status, body) of a GET."""
        request = urllib.request.Request(self.url.rstrip("/") + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, response.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def readers(self):
        status, body = self.get("/api/readers")
        return {reader["id"]: reader for reader in json.loads(body)} if status == 200 else {}

    def close(self):
        for process in reversed(self.processes):
            process.kill()
        self.scratch.cleanup()


class Wire:
    """Every message under korvan/ as an independent consumer sees it: (arrival time, topic, JSON)."""

    def __init__(self, port):
        self.messages = []
        self.lock = threading.Lock()
        self.client = mqtt.Client(client_id=f"console-test-{os.getpid()}")
        self.client.on_message = self._take
        self.client.connect("127.0.0.1", port)
        self.client.subscribe("korvan/#", qos=1)
        self.client.loop_start()

    def _take(self, _client, _userdata, message):
        try:
            payload = json.loads(message.payload)
        except ValueError:
            return
        with self.lock:
            self.messages.append((time.monotonic(), message.topic, payload))

    def on(self, topic, since=0.0):
        with self.lock:
            return [payload for when, seen, payload in self.messages if seen == topic and when >= since]

    def command(self, reader, payload, timeout=10):
        """Sends a command on the broker and waits for its response."""
        self.client.publish(f"korvan/{reader}/command", json.dumps(payload), qos=1)
        return wait_until(lambda: next((r for r in self.on(f"korvan/{reader}/response") if r.get("id") == payload["id"]),
                                       None), timeout)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def browser(accept_language, width=1400, height=1050):
    """Debian's Chromium, headless, in a fresh profile, with no traffic beyond what the page asks for."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="korvan-chromium-")
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", f"--window-size={width},{height}", "--lang=" + accept_language]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"intl.accept_languages": accept_language})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.profile_dir = profile
    return driver
