// Test harness for the sign-in page: a scripted host command bridge in
// place of the shell, fake timers, and helpers that drive the page through
// its own DOM.
import { vi } from 'vitest';
import { mount } from '@vue/test-utils';
import App from '../src/App.vue';

export const KEYS = {
  email: 'tamsy-corvel:desktop:remembered-email',
  ready: 'tamsy-corvel:desktop:dashboard-ready',
  returnTo: 'tamsy-corvel:desktop:dashboard-return-to',
};

export const FALLBACK = 'Something went wrong. Please try again.';

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// window.__TAMSY_CORVEL__ as the shell injects it. Each command answers
// through a handler; a command without one is refused with the shell's plain
// text, as for a command it does not know.
export function installBridge() {
  const calls = [];
  const handlers = new Map();
  const bridge = {
    calls,
    on(command, handler) {
      handlers.set(command, handler);
      return bridge;
    },
    // Answers the probe from a list, then with the last entry for ever.
    probes(...answers) {
      let index = 0;
      return bridge.on('desktop_check_connectivity', () => {
        const answer = answers[Math.min(index, answers.length - 1)];
        index += 1;
        if (answer instanceof Error) throw answer;
        return typeof answer === 'object' ? answer.promise : { online: answer };
      });
    },
    has(command) {
      return handlers.has(command);
    },
    commands() {
      return calls.map((call) => call.command);
    },
    count(command) {
      return calls.filter((call) => call.command === command).length;
    },
    argsOf(command) {
      return calls.filter((call) => call.command === command).map((call) => call.args);
    },
  };
  window.__TAMSY_CORVEL__ = {
    core: {
      invoke(command, args = {}) {
        calls.push({ command, args, at: Date.now() });
        const handler = handlers.get(command);
        if (!handler) return Promise.reject(`Command ${command} not found`);
        try {
          return Promise.resolve(handler(args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
    },
  };
  return bridge;
}

export function setEngineOnline(value) {
  Object.defineProperty(window.navigator, 'onLine', { configurable: true, get: () => value });
}

// Lets every pending promise and re-render run without moving the clock.
export function settle() {
  return vi.advanceTimersByTimeAsync(0);
}

export function advance(ms) {
  return vi.advanceTimersByTimeAsync(ms);
}

export async function startPage({ query = '', storage = {}, engineOnline = true } = {}) {
  window.history.replaceState({}, '', `/${query}`);
  for (const [key, value] of Object.entries(storage)) window.localStorage.setItem(key, value);
  setEngineOnline(engineOnline);
  const wrapper = mount(App, { attachTo: document.body });
  await settle();
  return wrapper;
}

// A page that has finished start-up on the account screen with the service
// reachable and nothing remembered.
export async function accountScreen(bridge, options = {}) {
  if (!bridge.has('desktop_check_connectivity')) bridge.probes(true);
  const wrapper = await startPage(options);
  await advance(3000);
  return wrapper;
}

export function text(wrapper, selector) {
  const found = wrapper.find(selector);
  return found.exists() ? found.text() : null;
}
