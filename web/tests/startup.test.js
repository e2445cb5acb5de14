import { describe, expect, it, vi } from 'vitest';
import { KEYS, advance, deferred, installBridge, startPage, text } from './page.js';

const onStartup = (wrapper) => wrapper.find('main.startup-shell').exists();
const onAccountScreen = (wrapper) => wrapper.find('main.desktop-shell').exists();

describe('start-up screen', () => {
  it('shows for 3,000 ms even when the first probe answers at once', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage();
    const shell = wrapper.find('main.startup-shell');
    expect(shell.attributes()).toMatchObject({ 'aria-busy': 'true', 'aria-label': 'Opening TamsyCorvel' });
    expect(wrapper.find('.startup-mark').attributes()).toMatchObject({ src: '/brand-mark.svg', alt: 'TamsyCorvel' });
    expect(wrapper.find('.startup-loader').attributes('role')).toBe('status');
    expect(text(wrapper, '.startup-copy h1')).toBe('TamsyCorvel');
    expect(text(wrapper, '.startup-loader')).toBe('Opening workspace');
    expect(bridge.argsOf('desktop_check_connectivity')).toEqual([{}]);

    await advance(2999);
    expect(onStartup(wrapper)).toBe(true);
    await advance(1);
    expect(onStartup(wrapper)).toBe(false);
    expect(onAccountScreen(wrapper)).toBe(true);
    expect(text(wrapper, '.auth-heading h2')).toBe('Welcome back');
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
  });

  it('lasts as long as a first check that outruns the minimum time', async () => {
    const slow = deferred();
    installBridge().probes(false, slow);
    const wrapper = await startPage();
    await advance(5000);
    expect(onStartup(wrapper)).toBe(true);
    slow.resolve({ online: true });
    await advance(0);
    expect(onAccountScreen(wrapper)).toBe(true);
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
  });
});

describe('signed-out start', () => {
  it('sends no probe, forgets the dashboard and shows the notice', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage({
      query: '?desktop_logged_out=1#top',
      storage: { [KEYS.ready]: 'true', [KEYS.returnTo]: 'https://tamsycorvel.com/dashboard', [KEYS.email]: 'a@b.co' },
    });
    expect(window.location.pathname).toBe('/');
    expect(window.location.search).toBe('');
    expect(window.location.hash).toBe('');
    expect(window.localStorage.getItem(KEYS.ready)).toBeNull();
    expect(window.localStorage.getItem(KEYS.returnTo)).toBeNull();
    expect(window.localStorage.getItem(KEYS.email)).toBe('a@b.co');

    await advance(2999);
    expect(onStartup(wrapper)).toBe(true);
    await advance(1);
    expect(text(wrapper, '.status-message')).toBe('You have been signed out.');
    expect(wrapper.find('.status-message svg').exists()).toBe(true);
    expect(text(wrapper, '.auth-heading h2')).toBe('Welcome back');
    await advance(60000);
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ['1', true],
    ['true', false],
    ['0', false],
    ['', false],
  ])('desktop_logged_out=%j counts as signed out: %s', async (value, signedOut) => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage({ query: `?desktop_logged_out=${value}` });
    await advance(3000);
    expect(bridge.count('desktop_check_connectivity')).toBe(signedOut ? 0 : 1);
    expect(wrapper.find('.status-message').exists()).toBe(signedOut);
  });

  it('counts a start with both keys as signed out only', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await startPage({
      query: '?desktop_logged_out=1&offline=1&return_to=https%3A%2F%2Ftamsycorvel.com%2Fdashboard%2Fx',
    });
    await advance(3000);
    expect(window.localStorage.getItem(KEYS.returnTo)).toBeNull();
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
    expect(text(wrapper, '.status-message')).toBe('You have been signed out.');
    expect(bridge.calls).toEqual([]);
  });

  it('still raises the overlay when the engine reports the window offline', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage({ query: '?desktop_logged_out=1', engineOnline: false });
    await advance(3000);
    expect(wrapper.find('.offline-overlay').exists()).toBe(true);
    expect(bridge.calls).toEqual([]);
  });
});

describe('offline start', () => {
  it('stores the return address trimmed and drops the query', async () => {
    installBridge().probes(true);
    await startPage({ query: '?offline=1&return_to=%20%20https%3A%2F%2Ftamsycorvel.com%2Fdashboard%3Fa%3D1%20' });
    expect(window.localStorage.getItem(KEYS.returnTo)).toBe('https://tamsycorvel.com/dashboard?a=1');
    expect(window.location.search).toBe('');
  });

  it.each([
    ['no return_to', '?offline=1'],
    ['a blank return_to', '?offline=1&return_to=%20%20'],
  ])('keeps an earlier return address with %s', async (_, query) => {
    installBridge().probes(true);
    await startPage({ query, storage: { [KEYS.returnTo]: 'https://tamsycorvel.com/dashboard/earlier' } });
    expect(window.localStorage.getItem(KEYS.returnTo)).toBe('https://tamsycorvel.com/dashboard/earlier');
  });

  it('uses the first pair of a repeated key', async () => {
    installBridge().probes(true);
    await startPage({ query: '?offline=1&return_to=first&return_to=second' });
    expect(window.localStorage.getItem(KEYS.returnTo)).toBe('first');
  });

  it('raises the overlay behind the start-up screen and lowers it when the service answers', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage({ query: '?offline=1' });
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
    await advance(3000);
    expect(onAccountScreen(wrapper)).toBe(true);
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
    // markOnline stopped the reconnect interval.
    await advance(20000);
    expect(bridge.count('desktop_check_connectivity')).toBe(1);
  });
});

describe('unreachable service at start', () => {
  it.each([
    ['a plain start', '', true, 'Pulse 1', '32%'],
    ['an offline start', '?offline=1', true, 'Pulse 2', '46%'],
    ['an offline engine', '', false, 'Pulse 2', '46%'],
  ])('shows the overlay after start-up on %s', async (_, query, engineOnline, label, width) => {
    const bridge = installBridge().probes(false);
    const wrapper = await startPage({ query, engineOnline });
    await advance(2000);
    expect(bridge.calls.map((call) => call.at)).toEqual([0, 2000]);
    expect(onStartup(wrapper)).toBe(true);
    await advance(1000);
    expect(onAccountScreen(wrapper)).toBe(true);
    const overlay = wrapper.find('.offline-overlay');
    expect(overlay.attributes()).toMatchObject({
      role: 'alertdialog',
      'aria-live': 'assertive',
      'aria-label': 'No internet connection',
    });
    expect(text(wrapper, '.offline-stats .offline-stat')).toBe(label);
    expect(wrapper.find('.offline-track-fill').attributes('style')).toContain(`width: ${width}`);
  });

  it('counts a rejected probe as a failure and never shows its error', async () => {
    installBridge().probes(new Error('access refused'));
    const wrapper = await startPage();
    await advance(3000);
    expect(wrapper.find('.offline-overlay').exists()).toBe(true);
    expect(wrapper.find('.form-message').exists()).toBe(false);
  });
});

describe('dashboard-ready start', () => {
  it.each([
    ['the stored return address', { [KEYS.returnTo]: '  https://tamsycorvel.com/dashboard/decks  ' }, 'https://tamsycorvel.com/dashboard/decks'],
    ['null without one', {}, null],
  ])('keeps the start-up screen and opens the dashboard with %s', async (_, storage, returnTo) => {
    const bridge = installBridge()
      .probes(true)
      .on('open_dashboard', () => null);
    const wrapper = await startPage({ storage: { [KEYS.ready]: 'true', ...storage } });
    expect(bridge.count('open_dashboard')).toBe(0);
    await advance(3000);
    expect(bridge.argsOf('open_dashboard')).toEqual([{ returnTo }]);
    expect(text(wrapper, '.startup-loader')).toBe('Opening dashboard');
    await advance(60000);
    expect(onAccountScreen(wrapper)).toBe(false);
    expect(bridge.count('open_dashboard')).toBe(1);
  });

  it.each(['True', 'yes', ''])('does not treat %j as dashboard-ready', async (value) => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage({ storage: { [KEYS.ready]: value } });
    await advance(3000);
    expect(onAccountScreen(wrapper)).toBe(true);
    expect(bridge.commands()).toEqual(['desktop_check_connectivity']);
  });

  it('shows the account screen with the error when open_dashboard is refused', async () => {
    const bridge = installBridge()
      .probes(true)
      .on('open_dashboard', () => {
        throw { errors: null, message: 'relative URL without a base', status: null };
      });
    const wrapper = await startPage({ storage: { [KEYS.ready]: 'true' } });
    await advance(3000);
    expect(onAccountScreen(wrapper)).toBe(true);
    expect(text(wrapper, '.form-message')).toBe('relative URL without a base');
    // An error without a status runs one more check, which finds the service.
    expect(bridge.commands()).toEqual(['desktop_check_connectivity', 'open_dashboard', 'desktop_check_connectivity']);
    expect(wrapper.find('.offline-overlay').exists()).toBe(false);
  });
});

describe('remembered e-mail', () => {
  it('fills the empty e-mail fields but the create-account one, trimmed', async () => {
    installBridge().probes(true);
    const wrapper = await startPage({ storage: { [KEYS.email]: '  ada@example.com ' } });
    await advance(3000);
    expect(wrapper.find('input[name=email]').element.value).toBe('ada@example.com');
    expect(text(wrapper, '.remembered-email')).toBe('Remembered ada@example.com');

    const emailIn = async (link, backAfter = true) => {
      await wrapper.findAll('.form-links button').find((b) => b.text() === link).trigger('click');
      const value = wrapper.find('input[name=email]').element.value;
      const chip = wrapper.find('.remembered-email').exists();
      if (backAfter) await wrapper.find('.back-button').trigger('click');
      return { value, chip };
    };
    expect(await emailIn('Forgot password?')).toEqual({ value: 'ada@example.com', chip: false });
    expect(await emailIn('Create account')).toEqual({ value: '', chip: false });
  });

  it.each([
    ['all blank', '   '],
    ['absent', null],
  ])('is ignored when %s', async (_, stored) => {
    installBridge().probes(true);
    const wrapper = await startPage({ storage: stored === null ? {} : { [KEYS.email]: stored } });
    await advance(3000);
    expect(wrapper.find('.remembered-email').exists()).toBe(false);
    expect(wrapper.find('input[name=email]').element.value).toBe('');
  });
});

describe('without local storage', () => {
  it('behaves as if storage were empty and never opens the dashboard', async () => {
    const storage = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    try {
      const bridge = installBridge()
        .probes(true)
        .on('desktop_login', () => ({ handoff_url: 'https://tamsycorvel.com/desktop/auth/callback?t=1' }))
        .on('open_handoff', () => null);
      const wrapper = await startPage({ query: '?offline=1&return_to=x' });
      await advance(3000);
      expect(onAccountScreen(wrapper)).toBe(true);
      await wrapper.find('input[name=email]').setValue(' ada@example.com ');
      await wrapper.find('input[name=password]').setValue('pw');
      await wrapper.find('form').trigger('submit');
      await advance(0);
      expect(bridge.count('open_handoff')).toBe(1);
      expect(text(wrapper, '.remembered-email')).toBe('Remembered ada@example.com');
    } finally {
      storage.mockRestore();
    }
  });
});

describe('teardown', () => {
  it('leaves no timer and no window listener behind', async () => {
    const bridge = installBridge().probes(false);
    const wrapper = await startPage({ query: '?offline=1' });
    await advance(1000);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    wrapper.unmount();
    expect(vi.getTimerCount()).toBe(0);
    const before = bridge.calls.length;
    window.dispatchEvent(new Event('offline'));
    await advance(10000);
    expect(bridge.calls.length).toBe(before);
  });
});
