"""A page cannot hold the window with oversized command calls: a call larger
than the bridge's limit is refused at once, in the frame that makes it,
before it reaches the program's own process."""

import time

import harness
from harness import roads

TOO_LARGE = "the call is larger than the bridge's limit of 1 MiB (1048576 bytes)"
CALLS = 8
SIZE = 50 * 1024 * 1024
# The window's place and size are answered by the program's own process, not
# by the sending page's: the eight calls parsed there once held them for 36 s,
# while even a machine three times oversubscribed answers in a fraction of a
# second.
HELD = 10.0
# A call of this size that reached the program's process would raise its
# peak by tens of MiB (the message, then its text); the rest of the run moves
# it by a few.
MAX_PEAK_GROWTH_KIB = 32 * 1024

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

    def send_and_watch_the_window(self, program, session):
        pid = program.pid()
        # The page's first paints are behind it.
        session.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));")
        harness.reset_peak_memory(pid)
        peak_before = harness.memory_kib(pid, "VmHWM")
        session.execute("window.send(arguments[0], arguments[1])", CALLS, SIZE)
        slowest = [0.0]

        def all_answered():
            started = time.monotonic()
            self.assertIsInstance(session.window_rect()["width"], int)
            slowest[0] = max(slowest[0], time.monotonic() - started)
            answers = session.execute("return window.answers")
            return len(answers) == CALLS and answers

        answers = harness.wait_for(all_answered, timeout=roads.LONG, interval=0.1, what="every call's answer")
        peak_growth = harness.memory_kib(pid, "VmHWM") - peak_before
        print("slowest window read %.2f s, program peak +%d KiB" % (slowest[0], peak_growth), flush=True)
        self.assertEqual(answers, [{"error": TOO_LARGE}] * CALLS)
        self.assertLess(slowest[0], HELD)
        self.assertLess(peak_growth, MAX_PEAK_GROWTH_KIB)

    def test_oversized_calls_are_refused_and_the_window_keeps_answering(self):
        with self.program() as program:
            session = program.session
            with self.subTest("a foreign page"):
                session.navigate(self.foreign + "/foreign/sender")
                harness.wait_for(lambda: session.title == "sender", what="the sending page")
                self.send_and_watch_the_window(program, session)

            with self.subTest("a foreign frame in a service page"):
                session.navigate(self.service.origin + "/dashboard/framed-sender")
                harness.wait_for(lambda: session.title == "framing", what="the framing page")
                session.switch_to_frame(session.find("#inner"))
                session.wait_for_script("return typeof window.send === 'function'", what="the frame")
                self.send_and_watch_the_window(program, session)


if __name__ == "__main__":
    harness.main()
