"""A page cannot hold the window with oversized command calls: a call larger
than the bridge's limit is refused at once, before it reaches the shell."""

import time

import harness

TOO_LARGE = "the call is larger than the bridge's limit of 1 MiB (1048576 bytes)"
CALLS = 8
SIZE = 50 * 1024 * 1024

# Sends `count` calls of `size` characters one after the other, each in a task
# of its own, through the global API (a top frame) or, in a frame that has no
# API, the way the API hands calls to the bridge; window.answers collects the
# rejections.
SENDER = """<!doctype html><title>%(title)s</title><script>
window.answers = [];
window.send = function (count, size) {
  const pad = 'x'.repeat(size);
  let sent = 0;
  function next() {
    if (sent === count) return;
    const id = 1000 + sent++;
    if (window.__TAMSY_CORVEL__) {
      window.__TAMSY_CORVEL__.core.invoke('plugin:app|version', {pad: pad})
        .then(v => answers.push({ok: v}), e => answers.push({error: e}));
    } else {
      document.dispatchEvent(new CustomEvent('__tamsy_corvel_invoke__',
        {detail: id + '\\n"plugin:app|version"\\n"' + pad + '"'}));
    }
    setTimeout(next, 0);
  }
  document.addEventListener('__tamsy_corvel_reply__', (event) => {
    const text = event.detail; const cut = text.indexOf('\\n');
    if (Number(text.slice(0, cut)) >= 1000) answers.push({error: text.slice(cut + 3)});
  });
  next();
};
</script>"""


class BridgeLimitsTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.foreign = "https://localhost:%d" % self.service.port
        self.service.page("/foreign/sender", SENDER % {"title": "sender"})
        self.service.page("/dashboard/framed-sender",
                          '<!doctype html><title>framing</title><iframe id="inner" src="%s/foreign/sender"></iframe>'
                          % self.foreign)

    def send_and_watch_the_window(self, session):
        session.execute("window.send(arguments[0], arguments[1])", CALLS, SIZE)
        slowest = 0.0
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            started = time.monotonic()
            self.assertIsInstance(session.title, str)
            slowest = max(slowest, time.monotonic() - started)
            answers = session.execute("return window.answers")
            if len(answers) == CALLS:
                break
            time.sleep(0.1)
        # The window answers as if nothing were sent; a call parsed on the UI
        # thread held it for seconds.
        self.assertLess(slowest, 2.0)
        self.assertEqual(answers, [{"error": TOO_LARGE}] * CALLS)

    def test_oversized_calls_are_refused_and_the_window_keeps_answering(self):
        with self.program() as program:
            session = program.session
            with self.subTest("a foreign page"):
                session.navigate(self.foreign + "/foreign/sender")
                harness.wait_for(lambda: session.title == "sender", what="the sending page")
                self.send_and_watch_the_window(session)

            with self.subTest("a foreign frame in a service page"):
                session.navigate(self.service.origin + "/dashboard/framed-sender")
                harness.wait_for(lambda: session.title == "framing", what="the framing page")
                session.switch_to_frame(session.find("#inner"))
                session.wait_for_script("return typeof window.send === 'function'", what="the frame")
                self.send_and_watch_the_window(session)


if __name__ == "__main__":
    harness.main()
