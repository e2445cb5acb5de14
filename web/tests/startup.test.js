import { describe, expect, it } from 'vitest';
import { KEYS, accountScreen, advance, installBridge, startPage, text } from './page.js';

describe('start-up', () => {
  it('shows the start-up screen while the first probe runs', async () => {
    const bridge = installBridge().probes(true);
    const wrapper = await startPage();
    expect(wrapper.find('main.startup-shell').attributes('aria-busy')).toBe('true');
    expect(text(wrapper, '.startup-loader')).toBe('Opening workspace');
    expect(bridge.commands()).toEqual(['desktop_check_connectivity']);
    await advance(2999);
    expect(wrapper.find('main.startup-shell').exists()).toBe(true);
    await advance(1);
    expect(wrapper.find('main.startup-shell').exists()).toBe(false);
    expect(wrapper.find('main.desktop-shell').exists()).toBe(true);
  });
});
