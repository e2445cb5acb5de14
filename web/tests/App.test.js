import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import App from '../src/App.vue';

describe('App', () => {
  it('mounts on the start-up screen', () => {
    const wrapper = mount(App);
    expect(wrapper.find('main.startup-shell').exists()).toBe(true);
    wrapper.unmount();
  });
});
