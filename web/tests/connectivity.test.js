import { describe, expect, it } from 'vitest';
import { KEYS, advance, deferred, installBridge, settle, startPage, text } from './page.js';

const overlay = (wrapper) => wrapper.find('.offline-overlay');
const pulse = (wrapper) => text(wrapper, '.offline-stats .offline-stat');
const width = (wrapper) => wrapper.find('.offline-track-fill').attributes('style');
const probes = (bridge) => bridge.count('desktop_check_connectivity');

// Start-up ends at 3,000 ms; with every probe failing the overlay is up at
// pulse 1 and the reconnect interval, started at 2,000 ms, ticks at 7,000 ms,
// 12,000 ms and so on.
async function offlinePage(bridge, options) {
  const wrapper = await startPage(options);
  await advance(3000);
  expect(overlay(wrapper).exists()).toBe(true);
  return wrapper;
}

describe('checkConnectivity', () => {
  it('retries once after 2,000 ms and stays online when the retry answers', async () => {
    const bridge = installBridge().probes(false, true);
    const wrapper = await startPage();
    await advance(1999);
    expect(probes(bridge)).toBe(1);
    await advance(1);
    expect(probes(bridge)).toBe(2);
    await advance(1000);
    expect(overlay(wrapper).exists()).toBe(false);
    // No interval runs while online.
    await advance(30000);
    expect(probes(bridge)).toBe(2);
  });

  it('adds a pulse for every failed check, widening the fill up to 100%', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    const seen = [[pulse(wrapper), width(wrapper)]];
    await advance(2000);
    for (let check = 0; check < 6; check += 1) {
      // Each tick is one check of two probes 2,000 ms apart; sample after it.
      await advance(5000);
      seen.push([pulse(wrapper), width(wrapper)]);
    }
    expect(seen.map(([label]) => label)).toEqual([
      'Pulse 1',
      'Pulse 2',
      'Pulse 3',
      'Pulse 4',
      'Pulse 5',
      'Pulse 6',
      'Pulse 7',
    ]);
    expect(seen.map(([, style]) => style.match(/width: (\d+%)/)[1])).toEqual([
      '32%',
      '46%',
      '60%',
      '74%',
      '88%',
      '100%',
      '100%',
    ]);
    expect(probes(bridge)).toBe(2 + 6 * 2);
  });

  it('reads "Checking signal" and locks "Try now" while a check runs', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    const pending = deferred();
    bridge.probes(pending);
    const tryNow = wrapper.find('.offline-retry');
    expect(tryNow.attributes('disabled')).toBeUndefined();
    expect(tryNow.find('svg').classes()).not.toContain('spin');

    await tryNow.trigger('click');
    expect(pulse(wrapper)).toBe('Checking signal');
    expect(tryNow.attributes('disabled')).toBeDefined();
    expect(tryNow.find('svg').classes()).toContain('spin');

    pending.resolve({ online: true });
    await settle();
    expect(overlay(wrapper).exists()).toBe(false);
  });

  it('answers a check asked for during another at once, without probing', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    const pending = deferred();
    bridge.probes(pending);
    await advance(4000); // the 7,000 ms tick starts a check
    expect(probes(bridge)).toBe(3);
    window.dispatchEvent(new Event('offline'));
    window.dispatchEvent(new Event('online'));
    await wrapper.find('.offline-retry').trigger('click');
    await settle();
    expect(probes(bridge)).toBe(3);
    pending.resolve({ online: false });
    await advance(2000);
    expect(probes(bridge)).toBe(4);
    expect(pulse(wrapper)).toBe('Pulse 2');
  });

  it('starts a check at once on the offline event of the window', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage();
    await advance(3000);
    bridge.probes(false);
    window.dispatchEvent(new Event('offline'));
    await settle();
    expect(probes(bridge)).toBe(2);
    await advance(2000);
    expect(overlay(wrapper).exists()).toBe(true);
    expect(pulse(wrapper)).toBe('Pulse 1');
  });

  it('ignores the online event while starting', async () => {
    const bridge = installBridge().probes(false);
    await startPage();
    window.dispatchEvent(new Event('online'));
    await advance(2999);
    expect(probes(bridge)).toBe(2);
  });
});

describe('retryNow and openDashboardIfReady', () => {
  it.each([
    ['the stored return address', { [KEYS.returnTo]: 'https://tamsycorvel.com/dashboard/decks/7' }, 'https://tamsycorvel.com/dashboard/decks/7'],
    ['null when none is stored', {}, null],
  ])('opens the dashboard with %s once the service answers', async (_, storage, returnTo) => {
    const bridge = installBridge()
      .probes(false)
      .on('open_dashboard', () => null);
    const wrapper = await offlinePage(bridge, { storage: { [KEYS.ready]: 'true', ...storage } });
    bridge.probes(true);
    await wrapper.find('.offline-retry').trigger('click');
    await settle();
    expect(bridge.argsOf('open_dashboard')).toEqual([{ returnTo }]);
    expect(text(wrapper, '.startup-loader')).toBe('Opening dashboard');
    expect(overlay(wrapper).exists()).toBe(false);
    // The interval stopped with markOnline; the stored address stays.
    const count = bridge.calls.length;
    await advance(30000);
    expect(bridge.calls.length).toBe(count);
    expect(window.localStorage.getItem(KEYS.returnTo)).toBe(returnTo);
  });

  it('lowers the overlay and stays on the account screen when no sign-in is remembered', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    bridge.probes(true);
    await advance(4000); // the 7,000 ms tick
    expect(overlay(wrapper).exists()).toBe(false);
    expect(wrapper.find('main.desktop-shell').exists()).toBe(true);
    expect(new Set(bridge.commands())).toEqual(new Set(['desktop_check_connectivity']));
  });

  it('retries on the online event after start-up', async () => {
    const bridge = installBridge()
      .probes(false)
      .on('open_dashboard', () => null);
    const wrapper = await offlinePage(bridge, { storage: { [KEYS.ready]: 'true' } });
    bridge.probes(true);
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(bridge.count('open_dashboard')).toBe(1);
    expect(text(wrapper, '.startup-loader')).toBe('Opening dashboard');
  });

  it('never invokes open_dashboard a second time while one is under way', async () => {
    const opening = deferred();
    const bridge = installBridge()
      .probes(false)
      .on('open_dashboard', () => opening.promise);
    await offlinePage(bridge, { storage: { [KEYS.ready]: 'true' } });
    bridge.probes(true);
    window.dispatchEvent(new Event('online'));
    await settle();
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(probes(bridge)).toBe(4);
    expect(bridge.count('open_dashboard')).toBe(1);
    opening.resolve(null);
    await settle();
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(bridge.count('open_dashboard')).toBe(1);
  });

  it('goes on to the dashboard without a fresh probe when online arrives during a check', async () => {
    const bridge = installBridge()
      .probes(true)
      .on('desktop_login', () => {
        throw { errors: null, message: 'error sending request', status: null };
      })
      .on('open_dashboard', () => null);
    const wrapper = await startPage();
    await advance(3000);
    window.localStorage.setItem(KEYS.ready, 'true');
    const pending = deferred();
    bridge.probes(pending);
    await wrapper.find('input[name=email]').setValue('a@b.co');
    await wrapper.find('input[name=password]').setValue('pw');
    await wrapper.find('form').trigger('submit');
    await settle();
    expect(probes(bridge)).toBe(2); // showError started a check
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(probes(bridge)).toBe(2);
    expect(bridge.count('open_dashboard')).toBe(1);
    pending.resolve({ online: true });
    await settle();
  });

  it('shows a refused opening as the form message and does not retry it by itself', async () => {
    const bridge = installBridge()
      .probes(false)
      .on('open_dashboard', () => {
        throw { errors: null, message: 'The dashboard cannot be opened.', status: null };
      });
    const wrapper = await offlinePage(bridge, { storage: { [KEYS.ready]: 'true' } });
    bridge.probes(true);
    await wrapper.find('.offline-retry').trigger('click');
    await settle();
    expect(wrapper.find('main.desktop-shell').exists()).toBe(true);
    expect(text(wrapper, '.form-message')).toBe('The dashboard cannot be opened.');
    expect(overlay(wrapper).exists()).toBe(false);
    // The follow-up check confirms the online state, and nothing else is sent.
    expect(bridge.commands().slice(-3)).toEqual([
      'desktop_check_connectivity',
      'open_dashboard',
      'desktop_check_connectivity',
    ]);
    const count = bridge.calls.length;
    await advance(30000);
    expect(bridge.calls.length).toBe(count);
  });
});

describe('offline overlay', () => {
  it('holds its fixed texts', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    expect(text(wrapper, '.offline-heading .eyebrow')).toBe('Connection checkpoint');
    expect(text(wrapper, '.offline-heading h2')).toBe('No internet found');
    expect(text(wrapper, '.offline-copy')).toBe(
      'TamsyCorvel is holding your place until the dashboard can be reached again.',
    );
    expect(text(wrapper, '.offline-status-head')).toBe('Reconnect scanNext retry in 5s');
    expect(text(wrapper, '.offline-status-head strong')).toBe('Next retry in 5s');
    expect(text(wrapper, '.offline-stat-muted')).toBe('Dashboard protected');
    expect(wrapper.find('.offline-token').attributes('aria-hidden')).toBe('true');
    expect(wrapper.find('.offline-track').attributes('aria-hidden')).toBe('true');
    expect(wrapper.find('.offline-retry').attributes('type')).toBe('button');
    expect(wrapper.find('main.desktop-shell').element.lastElementChild.classList).toContain('offline-overlay');
  });
});

describe('offline overlay as a modal dialog', () => {
  const tryNow = (wrapper) => wrapper.find('.offline-retry').element;
  // Every control of the page outside the overlay.
  const controlsBehind = () =>
    [...document.querySelectorAll('input, button, select, textarea, a[href]')].filter(
      (element) => !element.closest('.offline-overlay'),
    );

  it.each([
    ['an offline start', { query: '?offline=1' }, async () => {}],
    ['the engine reporting the window offline at start', { engineOnline: false }, async () => {}],
    [
      'two failed probes over the account screen',
      {},
      async (wrapper, bridge) => {
        // Start-up went online; the user is typing when the service goes.
        bridge.probes(false);
        wrapper.find('input[name=email]').element.focus();
        window.dispatchEvent(new Event('offline'));
        await advance(2000);
      },
    ],
  ])('takes the focus and leaves nothing behind it reachable after %s', async (_, options, loseService) => {
    const bridge = installBridge().probes(options.query || options.engineOnline === false ? false : true);
    const wrapper = await startPage(options);
    await advance(3000);
    await loseService(wrapper, bridge);
    expect(overlay(wrapper).exists()).toBe(true);
    expect(document.activeElement).toBe(tryNow(wrapper));

    // The login form's six controls, the links under it and the password's
    // show/hide button among them: none takes the focus, so none can be
    // typed into or submitted from the keyboard.
    const behind = controlsBehind();
    expect(behind.length).toBeGreaterThanOrEqual(6);
    for (const control of behind) {
      expect(control.closest('[inert]')).not.toBeNull();
      control.focus();
      expect(document.activeElement).toBe(tryNow(wrapper));
    }

    // Once the service answers, the page is whole again.
    bridge.probes(true);
    await wrapper.find('.offline-retry').trigger('click');
    await settle();
    expect(overlay(wrapper).exists()).toBe(false);
    expect(document.querySelectorAll('[inert]')).toHaveLength(0);
    const email = wrapper.find('input[name=email]').element;
    email.focus();
    expect(document.activeElement).toBe(email);
  });

  it('gives the focus back to "Try now" after a check that dropped it', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await offlinePage(bridge);
    const pending = deferred();
    bridge.probes(pending);
    tryNow(wrapper).click();
    // The engine drops the focus of a control that becomes disabled; done
    // here before the page re-renders it disabled, which the test DOM
    // would not blur.
    tryNow(wrapper).blur();
    await settle();
    expect(tryNow(wrapper).disabled).toBe(true);
    expect(document.activeElement).toBe(document.body);
    pending.resolve({ online: false });
    await advance(2000);
    expect(overlay(wrapper).exists()).toBe(true);
    expect(document.activeElement).toBe(tryNow(wrapper));
  });
});
