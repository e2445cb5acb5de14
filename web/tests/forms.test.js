import { describe, expect, it, vi } from 'vitest';
import { FALLBACK, KEYS, accountScreen, advance, deferred, installBridge, settle, text } from './page.js';

const HANDOFF = 'https://tamsycorvel.com/desktop/auth/callback?token=abc';
const handoff = () => ({ expires_at: '2026-12-16T05:00:00Z', handoff_url: HANDOFF, message: 'Signed in.' });

async function openView(wrapper, link) {
  await wrapper.findAll('.form-links button').find((button) => button.text() === link).trigger('click');
}

async function fill(wrapper, values) {
  for (const [name, value] of Object.entries(values)) {
    const input = wrapper.find(`form input[name=${name}]`);
    if (typeof value === 'boolean') await input.setChecked(value);
    else await input.setValue(value);
  }
}

const submit = (wrapper) => wrapper.find('form').trigger('submit');
const probes = (bridge) => bridge.count('desktop_check_connectivity');

describe('form fields', () => {
  // caption, name, type, autocomplete, further attributes
  const FIELDS = {
    login: [
      ['Email address', 'email', 'email', 'email', {}],
      ['Password', 'password', 'password', 'current-password', {}],
    ],
    register: [
      ['Name', 'name', 'text', 'name', {}],
      ['Email address', 'email', 'email', 'email', {}],
      ['Password', 'password', 'password', 'new-password', {}],
      ['Confirm password', 'password_confirmation', 'password', 'new-password', {}],
      ['I agree to the TamsyCorvel terms.', 'terms', 'checkbox', undefined, {}],
    ],
    forgot: [['Email address', 'email', 'email', 'email', {}]],
    reset: [
      ['Email address', 'email', 'email', 'email', {}],
      ['Reset code', 'code', undefined, undefined, { inputmode: 'numeric', maxlength: '6', pattern: '[0-9]{6}' }],
      ['New password', 'password', 'password', 'new-password', {}],
      ['Confirm password', 'password_confirmation', 'password', 'new-password', {}],
    ],
  };
  const reach = {
    login: async () => {},
    register: (wrapper) => openView(wrapper, 'Create account'),
    forgot: (wrapper) => openView(wrapper, 'Forgot password?'),
    reset: async (wrapper, bridge) => {
      bridge.on('desktop_forgot_password', () => ({ message: 'Code sent.' }));
      await openView(wrapper, 'Forgot password?');
      await fill(wrapper, { email: 'a@b.co' });
      await submit(wrapper);
      await settle();
    },
  };

  it.each(Object.keys(FIELDS))('the %s form holds its fields in order', async (view) => {
    const bridge = installBridge();
    const wrapper = await accountScreen(bridge);
    await reach[view](wrapper, bridge);
    const labels = wrapper.findAll('form.auth-form label');
    const inputs = wrapper.findAll('form.auth-form input');
    expect(labels.map((label) => label.find('span').text())).toEqual(FIELDS[view].map(([caption]) => caption));
    expect(
      inputs.map((input) => {
        const { name, type, autocomplete, required, placeholder, minlength, autofocus, inputmode, maxlength, pattern } =
          input.attributes();
        const further = Object.fromEntries(
          Object.entries({ inputmode, maxlength, pattern }).filter(([, value]) => value !== undefined),
        );
        return [name, type, autocomplete, required, placeholder ?? minlength ?? autofocus, further];
      }),
    ).toEqual(FIELDS[view].map(([, name, type, autocomplete, further]) => [name, type, autocomplete, '', undefined, further]));
    expect(wrapper.find('form button[type=submit]').text()).toBe(
      { login: 'Login', register: 'Create account', forgot: 'Send code', reset: 'Reset password' }[view],
    );
  });

  it('shares one reveal flag between the login and create-account passwords', async () => {
    const wrapper = await accountScreen(installBridge());
    const toggle = () => wrapper.find('input[name=password] + .icon-button');
    expect(toggle().text()).toBe('Show password');
    await toggle().trigger('click');
    expect(wrapper.find('input[name=password]').attributes('type')).toBe('text');
    expect(toggle().text()).toBe('Hide password');
    expect(toggle().find('svg').classes()).toContain('lucide-eye-off');

    await openView(wrapper, 'Create account');
    expect(wrapper.find('input[name=password]').attributes('type')).toBe('text');
    expect(wrapper.find('input[name=password_confirmation]').attributes('type')).toBe('password');
    await wrapper.find('input[name=password_confirmation] + .icon-button').trigger('click');
    expect(wrapper.find('input[name=password_confirmation]').attributes('type')).toBe('text');
    await toggle().trigger('click');

    await wrapper.find('.back-button').trigger('click');
    expect(wrapper.find('input[name=password]').attributes('type')).toBe('password');
  });
});

describe('submitting', () => {
  const FLOWS = [
    {
      name: 'sign-in',
      reach: async () => {},
      values: { email: 'ada@example.com', password: 'secret' },
      command: 'desktop_login',
      payload: { email: 'ada@example.com', password: 'secret' },
    },
    {
      name: 'account creation',
      reach: (wrapper) => openView(wrapper, 'Create account'),
      values: { name: 'Ada', email: 'ada@example.com', password: 'pw1', password_confirmation: 'pw2', terms: true },
      command: 'desktop_register',
      payload: { email: 'ada@example.com', name: 'Ada', password: 'pw1', password_confirmation: 'pw2', terms: true },
    },
    {
      name: 'password reset',
      reach: async (wrapper, bridge) => {
        bridge.on('desktop_forgot_password', () => ({ message: 'Code sent.' }));
        await openView(wrapper, 'Forgot password?');
        await fill(wrapper, { email: 'ada@example.com' });
        await submit(wrapper);
        await settle();
      },
      values: { code: '123456', password: 'new', password_confirmation: 'new' },
      command: 'desktop_reset_password',
      payload: { code: '123456', email: 'ada@example.com', password: 'new', password_confirmation: 'new' },
    },
  ];

  it.each(FLOWS)('$name sends its payload, remembers the user and hands off', async (flow) => {
    const bridge = installBridge()
      .on(flow.command, handoff)
      .on('open_handoff', () => null);
    const wrapper = await accountScreen(bridge, { storage: { [KEYS.returnTo]: 'https://tamsycorvel.com/dashboard/x' } });
    await flow.reach(wrapper, bridge);
    await fill(wrapper, flow.values);
    await submit(wrapper);
    await settle();

    const sent = bridge.argsOf(flow.command);
    expect(sent).toEqual([{ payload: flow.payload }]);
    expect(Object.keys(sent[0].payload)).toEqual(Object.keys(flow.payload));
    expect(bridge.commands().slice(-2)).toEqual([flow.command, 'open_handoff']);
    expect(bridge.argsOf('open_handoff')).toEqual([{ handoffUrl: HANDOFF }]);
    expect(window.localStorage.getItem(KEYS.email)).toBe('ada@example.com');
    expect(window.localStorage.getItem(KEYS.ready)).toBe('true');
    expect(window.localStorage.getItem(KEYS.returnTo)).toBeNull();
    expect(wrapper.find('.form-message').exists()).toBe(false);
  });

  it('a reset-code request moves to the reset form with the notice and the address', async () => {
    const bridge = installBridge().on('desktop_forgot_password', () => ({ message: 'We sent a code to your inbox.' }));
    const wrapper = await accountScreen(bridge, { storage: { [KEYS.email]: 'old@example.com' } });
    await openView(wrapper, 'Forgot password?');
    await fill(wrapper, { email: 'new@example.com' });
    await submit(wrapper);
    await settle();
    expect(bridge.argsOf('desktop_forgot_password')).toEqual([{ payload: { email: 'new@example.com' } }]);
    expect(text(wrapper, '.auth-heading h2')).toBe('Enter reset code');
    expect(text(wrapper, '.status-message')).toBe('We sent a code to your inbox.');
    expect(wrapper.find('input[name=email]').element.value).toBe('new@example.com');
    expect(bridge.count('open_handoff')).toBe(0);
    expect(window.localStorage.getItem(KEYS.ready)).toBeNull();
  });

  it('sends an e-mail with blanks as it stands but remembers it trimmed', async () => {
    const bridge = installBridge()
      .on('desktop_login', handoff)
      .on('open_handoff', () => new Promise(() => {}));
    const wrapper = await accountScreen(bridge);
    // The engine strips blanks from what is typed into an e-mail field, so the
    // blanks are put straight into the bound form record.
    wrapper.vm.loginForm.email = '  ada@example.com  ';
    await fill(wrapper, { password: 'pw' });
    await submit(wrapper);
    await settle();
    expect(bridge.argsOf('desktop_login')[0].payload.email).toBe('  ada@example.com  ');
    expect(window.localStorage.getItem(KEYS.email)).toBe('ada@example.com');
    expect(wrapper.vm.loginForm.email).toBe('  ada@example.com  ');
    expect(text(wrapper, '.remembered-email')).toBe('Remembered ada@example.com');
  });

  it('is busy exactly while the command runs', async () => {
    const pending = deferred();
    const bridge = installBridge().on('desktop_register', () => pending.promise);
    const wrapper = await accountScreen(bridge);
    await openView(wrapper, 'Create account');
    await fill(wrapper, { name: 'Ada', email: 'a@b.co', password: 'pw', password_confirmation: 'pw', terms: true });
    const button = () => wrapper.find('button[type=submit]');
    expect(button().find('svg').classes()).toContain('lucide-arrow-right');
    const event = new Event('submit', { cancelable: true });
    wrapper.find('form').element.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await settle();

    expect(wrapper.find('.auth-panel').attributes('aria-busy')).toBe('true');
    expect(button().attributes('disabled')).toBeDefined();
    expect(button().findAll('svg').map((icon) => icon.classes())).toEqual([expect.arrayContaining(['lucide-loader-circle', 'spin'])]);
    expect(wrapper.find('.back-button').attributes('disabled')).toBeDefined();

    pending.reject({ errors: { email: ['Taken.'] }, message: 'The given data was invalid.', status: 422 });
    await settle();
    expect(wrapper.find('.auth-panel').attributes('aria-busy')).toBe('false');
    expect(button().attributes('disabled')).toBeUndefined();
    expect(wrapper.find('.back-button').attributes('disabled')).toBeUndefined();
  });

  it('keeps the login links active while a request runs and applies its outcome in the view now open', async () => {
    const pending = deferred();
    const bridge = installBridge().on('desktop_login', () => pending.promise);
    const wrapper = await accountScreen(bridge);
    await fill(wrapper, { email: 'a@b.co', password: 'pw' });
    await submit(wrapper);
    expect(wrapper.findAll('.form-links button').every((link) => link.attributes('disabled') === undefined)).toBe(true);
    await openView(wrapper, 'Create account');
    pending.reject({ errors: { name: ['Too short.'] }, message: 'Invalid.', status: 422 });
    await settle();
    expect(text(wrapper, '.auth-heading h2')).toBe('Create account');
    expect(text(wrapper, '.form-message')).toBe('Invalid.');
    expect(text(wrapper, '.field-error')).toBe('Too short.');
  });
});

describe('rejections', () => {
  const CASES = [
    {
      name: 'a service error with a status',
      error: {
        errors: { email: ['The email has already been taken.', 'Second.'], password_confirmation: ['Does not match.'], code: ['x'] },
        message: 'The given data was invalid.',
        status: 422,
      },
      message: 'The given data was invalid.',
      fields: { email: 'The email has already been taken.' },
      checks: false,
    },
    {
      name: 'a service error with an empty message',
      error: { errors: null, message: '', status: 500 },
      message: null,
      fields: {},
      checks: false,
    },
    {
      name: 'an error without a status',
      error: { errors: null, message: 'error sending request for url (https://tamsycorvel.com/api/desktop/auth/login)', status: null },
      message: 'error sending request for url (https://tamsycorvel.com/api/desktop/auth/login)',
      fields: {},
      checks: true,
    },
    {
      name: 'an error without a status but with field errors',
      error: { errors: { password: ['Too weak.'] }, message: 'error decoding response body', status: null },
      message: 'error decoding response body',
      fields: { password: 'Too weak.' },
      checks: true,
    },
    {
      name: 'a status of 0',
      error: { errors: null, message: 'No answer.', status: 0 },
      message: 'No answer.',
      fields: {},
      checks: true,
    },
    {
      name: 'a script exception',
      error: new TypeError('boom'),
      message: 'boom',
      fields: {},
      checks: true,
    },
    {
      name: 'an object inheriting its message',
      error: Object.create({ message: 'Inherited.' }),
      message: 'Inherited.',
      fields: {},
      checks: true,
    },
    {
      name: 'a plain-text refusal of the bridge',
      error: 'invalid args `payload` for command `desktop_login`: missing field `email`',
      message: FALLBACK,
      fields: {},
      checks: true,
    },
    { name: 'null', error: null, message: FALLBACK, fields: {}, checks: true },
    { name: 'an object without a message', error: { status: 500 }, message: FALLBACK, fields: {}, checks: true },
  ];

  it.each(CASES)('$name', async ({ error, message, fields, checks }) => {
    const bridge = installBridge()
      .probes(true)
      .on('desktop_login', () => {
        throw error;
      });
    const wrapper = await accountScreen(bridge);
    await fill(wrapper, { email: 'ada@example.com', password: 'wrong' });
    await submit(wrapper);
    await settle();

    expect(text(wrapper, '.form-message')).toBe(message);
    const shown = Object.fromEntries(
      wrapper.findAll('label').flatMap((label) => {
        const small = label.find('small.field-error');
        return small.exists() ? [[label.find('input').attributes('name'), small.text()]] : [];
      }),
    );
    expect(shown).toEqual(fields);
    expect(probes(bridge)).toBe(checks ? 2 : 1);
    expect(wrapper.find('input[name=email]').element.value).toBe('ada@example.com');
    expect(wrapper.find('input[name=password]').element.value).toBe('wrong');
    expect(window.localStorage.getItem(KEYS.ready)).toBeNull();
  });

  it('a hand-off refused by the shell leaves the user on the form with the dashboard mark stored', async () => {
    const bridge = installBridge()
      .probes(true)
      .on('desktop_login', handoff)
      .on('open_handoff', () => {
        throw { errors: null, message: 'The desktop login handoff URL is not trusted.', status: null };
      });
    const wrapper = await accountScreen(bridge);
    await fill(wrapper, { email: 'ada@example.com', password: 'pw' });
    await submit(wrapper);
    await settle();
    expect(text(wrapper, '.form-message')).toBe('The desktop login handoff URL is not trusted.');
    expect(window.localStorage.getItem(KEYS.ready)).toBe('true');
    expect(bridge.commands()).toEqual([
      'desktop_check_connectivity',
      'desktop_login',
      'open_handoff',
      'desktop_check_connectivity',
    ]);
  });

  it('a failure without a status raises the overlay when the service is gone', async () => {
    const bridge = installBridge()
      .probes(true)
      .on('desktop_login', () => {
        throw { errors: null, message: 'error sending request', status: null };
      });
    const wrapper = await accountScreen(bridge);
    bridge.probes(false);
    await fill(wrapper, { email: 'a@b.co', password: 'pw' });
    await submit(wrapper);
    await advance(2000);
    expect(wrapper.find('.offline-overlay').exists()).toBe(true);
    expect(text(wrapper, '.form-message')).toBe('error sending request');
  });

  it('a terms error shows below the checkbox row', async () => {
    const bridge = installBridge().on('desktop_register', () => {
      throw { errors: { terms: ['The terms must be accepted.'] }, message: 'Invalid.', status: 422 };
    });
    const wrapper = await accountScreen(bridge);
    await openView(wrapper, 'Create account');
    await fill(wrapper, { name: 'A', email: 'a@b.co', password: 'p', password_confirmation: 'p', terms: true });
    await submit(wrapper);
    await settle();
    const error = wrapper.find('.checkbox-row + small.field-error');
    expect(error.text()).toBe('The terms must be accepted.');
  });
});

describe('views', () => {
  it('moves between the four views and back', async () => {
    const bridge = installBridge().on('desktop_forgot_password', () => ({ message: 'Sent.' }));
    const wrapper = await accountScreen(bridge);
    const state = () => [
      text(wrapper, '.auth-heading h2'),
      text(wrapper, '.auth-subtitle'),
      wrapper.find('.back-button').exists(),
      wrapper.find('.form-links').exists(),
    ];
    expect(state()).toEqual(['Welcome back', 'Sign in to continue.', false, true]);
    await openView(wrapper, 'Create account');
    expect(state()).toEqual(['Create account', 'Start a new TamsyCorvel workspace.', true, false]);
    await wrapper.find('.back-button').trigger('click');
    await openView(wrapper, 'Forgot password?');
    expect(state()).toEqual(['Reset password', 'Request a secure reset code.', true, false]);
    await fill(wrapper, { email: 'a@b.co' });
    await submit(wrapper);
    await settle();
    expect(state()).toEqual(['Enter reset code', 'Choose a new password.', true, false]);
    expect(wrapper.findAll('.icon-button')).toHaveLength(0);
    await wrapper.find('.back-button').trigger('click');
    expect(state()).toEqual(['Welcome back', 'Sign in to continue.', false, true]);
  });

  it('clears the messages on a switch but keeps what was typed', async () => {
    const bridge = installBridge().on('desktop_login', () => {
      throw { errors: { email: ['Unknown.'] }, message: 'These credentials do not match.', status: 422 };
    });
    const wrapper = await accountScreen(bridge, { query: '?desktop_logged_out=1' });
    expect(text(wrapper, '.status-message')).toBe('You have been signed out.');
    await fill(wrapper, { email: 'a@b.co', password: 'pw' });
    await submit(wrapper);
    await settle();
    expect(text(wrapper, '.status-message')).toBeNull();
    expect(text(wrapper, '.form-message')).toBe('These credentials do not match.');
    await openView(wrapper, 'Forgot password?');
    await wrapper.find('.back-button').trigger('click');
    expect(text(wrapper, '.form-message')).toBeNull();
    expect(wrapper.find('.field-error').exists()).toBe(false);
    expect(wrapper.find('input[name=email]').element.value).toBe('a@b.co');
    expect(wrapper.find('input[name=password]').element.value).toBe('pw');
  });

  it('shows the remembered chip in the login view only', async () => {
    const wrapper = await accountScreen(installBridge(), { storage: { [KEYS.email]: 'ada@example.com' } });
    expect(text(wrapper, '.remembered-email')).toBe('Remembered ada@example.com');
    await openView(wrapper, 'Forgot password?');
    expect(wrapper.find('.remembered-email').exists()).toBe(false);
  });

  it('holds the static product panel', async () => {
    const wrapper = await accountScreen(installBridge());
    const panel = wrapper.find('section.product-panel');
    expect(panel.attributes('aria-label')).toBe('TamsyCorvel desktop');
    expect(panel.find('.brand-lockup img').attributes()).toMatchObject({ src: '/brand-mark.svg', alt: 'TamsyCorvel' });
    expect(panel.find('.brand-lockup').text()).toBe('TamsyCorvel');
    expect(panel.find('.product-copy .eyebrow').text()).toBe('Desktop');
    expect(panel.find('.product-copy h1').exists()).toBe(true);
    expect(panel.find('.product-copy p:last-child').text()).toBe(
      'Keep your workspace close, focused, and ready when service starts.',
    );
    expect(wrapper.findAll('svg').every((icon) => icon.attributes('aria-hidden') === 'true')).toBe(true);
  });
});

describe('page hygiene', () => {
  it('writes nothing to the console and keeps no cookies or session storage', async () => {
    const spies = ['log', 'info', 'warn', 'error', 'debug'].map((method) => vi.spyOn(console, method));
    const bridge = installBridge()
      .probes(false)
      .on('desktop_login', () => {
        throw 'Command desktop_login not allowed';
      });
    const wrapper = await accountScreen(bridge, { query: '?offline=1&return_to=x' });
    await fill(wrapper, { email: 'a@b.co', password: 'pw' });
    await submit(wrapper);
    await advance(30000);
    wrapper.unmount();
    for (const spy of spies) expect(spy).not.toHaveBeenCalled();
    expect(document.cookie).toBe('');
    expect(window.sessionStorage.length).toBe(0);
  });
});
