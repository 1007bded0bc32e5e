"""The gateway's web console in a real browser (headless Chromium through
selenium) against the program with three virtual readers and mosquitto:
every reader with its state, a killed reader disconnected within 3 s, Stop
on the page stopping that reader's tags on MQTT, a setting written and read
back, and the page in Chinese for a browser that asks for zh-CN.

  console_browser_test.py --gateway PATH [--screenshots DIR]

With --screenshots the English and Chinese pages are saved there as
console-en.png and console-zh.png (docs/screenshots holds the ones the
documentation shows)."""
import argparse
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_kit  # noqa: E402

ARGS = None


def card(driver, reader):
    return driver.find_element(By.CSS_SELECTOR, f'article.card[data-reader="{reader}"]')


def state_of(driver, reader):
    try:
        return card(driver, reader).get_attribute("data-state")
    except Exception:  # not drawn yet
        return None


def texts(driver, css, attribute=None):
    """What the matching elements say now, read at once: the tag rows are drawn anew at every update."""
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map(e => arguments[1] ? e.getAttribute(arguments[1])"
        " : e.textContent)", css, attribute)


def answer_of(driver, reader):
    answer = card(driver, reader).find_element(By.CLASS_NAME, "answer")
    return answer.get_attribute("data-ok"), answer.text


class ConsoleInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = console_kit.Site(ARGS.gateway)
        cls.wire = console_kit.Wire(cls.site.broker_port)
        cls.drivers = []
        cls.driver = cls.open_browser("en-US,en")
        cls.screenshots = ARGS.screenshots or tempfile.mkdtemp(prefix="korvan-screenshots-")

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            driver.quit()
            shutil.rmtree(driver.profile_dir, ignore_errors=True)
        cls.wire.close()
        cls.site.close()

    @classmethod
    def open_browser(cls, language):
        driver = console_kit.browser(language)
        cls.drivers.append(driver)
        driver.get(cls.site.url)
        return driver

    def wait_for(self, condition, timeout=15.0, what=""):
        self.assertTrue(console_kit.wait_until(condition, timeout), what + "\n" + self.site.gateway.output()[-3000:])

    def click(self, reader, action):
        card(self.driver, reader).find_element(By.CSS_SELECTOR, f'button[data-action="{action}"]').click()

    def test_1_every_reader_appears_with_its_state_protocol_and_tags(self):
        driver = self.driver
        for reader in ("dock-1", "dock-2", "gate-3"):
            self.wait_for(lambda: state_of(driver, reader) == "connected", what=reader)
            self.assertEqual(card(driver, reader).find_element(By.CLASS_NAME, "state").text, "connected")
        self.assertEqual(card(driver, "gate-3").find_element(By.CLASS_NAME, "proto").text, "LLRP")
        self.assertEqual(card(driver, "dock-1").find_element(By.CLASS_NAME, "proto").text, "KORVAN")
        # dock-1's tags lie on two antennas: a sparkline each; its GS1 tags show their identity.
        self.wait_for(lambda: len(card(driver, "dock-1").find_elements(By.CSS_SELECTOR, ".antenna svg")) == 2)
        self.wait_for(lambda: any("urn:epc:id:sgtin:0614141.812345." in text
                                  for text in texts(driver, "#tag-rows td.identity")))
        self.assertEqual(driver.find_element(By.ID, "broker").get_attribute("data-state"), "connected")
        # The filter: one reader's tags, then text that no tag has.
        driver.find_element(By.CSS_SELECTOR, '#tag-reader option[value="dock-2"]').click()
        self.wait_for(lambda: set(texts(driver, "#tag-rows tr[data-reader]", "data-reader")) == {"dock-2"})
        driver.find_element(By.ID, "tag-filter").send_keys("no-such-epc")
        self.wait_for(lambda: not texts(driver, "#tag-rows tr[data-reader]"))
        driver.find_element(By.ID, "tag-filter").clear()
        driver.find_element(By.CSS_SELECTOR, '#tag-reader option[value=""]').click()
        time.sleep(6)  # a few seconds of rates for the sparklines
        driver.save_screenshot(os.path.join(self.screenshots, "console-en.png"))

    def test_2_a_setting_changed_on_the_page_is_read_back(self):
        self.click("dock-1", "settings")
        power = 'input[data-key="antenna.1.power"]'
        self.wait_for(lambda: card(self.driver, "dock-1").find_elements(By.CSS_SELECTOR, power), what="settings read")
        field = card(self.driver, "dock-1").find_element(By.CSS_SELECTOR, power)
        wanted = "21" if field.get_attribute("value") != "21" else "22"
        field.clear()
        field.send_keys(wanted)
        self.click("dock-1", "apply")
        self.wait_for(lambda: answer_of(self.driver, "dock-1")[0] == "true", what="config-set answered")
        self.assertIn("config-set", answer_of(self.driver, "dock-1")[1])
        self.click("dock-1", "read-settings")
        self.wait_for(lambda: answer_of(self.driver, "dock-1")[1].startswith("✓ config-get"))
        field = card(self.driver, "dock-1").find_element(By.CSS_SELECTOR, power)
        self.assertEqual(field.get_attribute("value"), wanted)
        # The same setting as the broker's commands see it.
        response = self.wire.command("dock-1", {"id": "mqtt-get", "command": "config-get", "keys": ["antenna.1.power"]})
        self.assertTrue(response and response["ok"], response)
        self.assertEqual(response["result"]["antenna.1.power"], wanted)
        self.click("dock-1", "settings")

    def test_3_stop_on_the_page_stops_that_readers_tags(self):
        self.wait_for(lambda: self.wire.on("korvan/dock-2/tags"), what="dock-2 tags on MQTT")
        self.click("dock-2", "stop")
        self.wait_for(lambda: answer_of(self.driver, "dock-2")[0] == "true", what="stop answered")
        self.wait_for(lambda: state_of(self.driver, "dock-2") == "stopped")
        time.sleep(0.5)  # a batch already on its way may still arrive
        quiet_from = time.monotonic()
        time.sleep(2)
        self.assertEqual(self.wire.on("korvan/dock-2/tags", quiet_from), [], "dock-2 still sends tags")
        self.assertNotEqual(self.wire.on("korvan/dock-1/tags", quiet_from), [], "the other readers go on")
        self.assertEqual(self.wire.on("korvan/dock-2/status")[-1]["state"], "stopped")
        self.click("dock-2", "start")
        self.wait_for(lambda: state_of(self.driver, "dock-2") == "connected")
        started = time.monotonic()
        self.wait_for(lambda: self.wire.on("korvan/dock-2/tags", started), what="dock-2 tags again")

    def test_4_a_killed_reader_turns_disconnected_within_3_s(self):
        self.wait_for(lambda: state_of(self.driver, "gate-3") == "connected")
        killed = time.monotonic()
        self.site.sims["gate-3"].kill(signal.SIGKILL)
        self.wait_for(lambda: state_of(self.driver, "gate-3") == "disconnected", timeout=10)
        self.assertLess(time.monotonic() - killed, 3.0)
        self.assertEqual(card(self.driver, "gate-3").find_element(By.CLASS_NAME, "state").text, "disconnected")

    def test_5_the_page_is_chinese_for_a_browser_that_asks_for_zh(self):
        driver = self.open_browser("zh-CN,zh")
        self.wait_for(lambda: state_of(driver, "dock-1") == "connected")
        self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "zh-CN")
        self.assertTrue(driver.title.startswith("网关控制台"), driver.title)
        self.assertEqual(card(driver, "dock-1").find_element(By.CLASS_NAME, "state").text, "已连接")
        self.assertEqual(card(driver, "dock-1").find_element(By.CSS_SELECTOR, 'button[data-action="stop"]').text, "停止")
        self.assertEqual(driver.find_element(By.CSS_SELECTOR, "h2").text, "最新标签")
        self.wait_for(lambda: state_of(driver, "gate-3") == "disconnected")
        self.assertEqual(card(driver, "gate-3").find_element(By.CLASS_NAME, "state").text, "已断开")
        time.sleep(3)
        driver.save_screenshot(os.path.join(self.screenshots, "console-zh.png"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--gateway", required=True)
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
