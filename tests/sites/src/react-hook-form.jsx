// React with react-hook-form: the inputs are registered with the library, which keeps their
// values in its own store, updated by the inputs' change events, and hands that store to the
// submit handler.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { useForm } from 'react-hook-form';
import { postJson } from './post-json.js';

function Login() {
  const { register, handleSubmit } = useForm({ defaultValues: { email: '', password: '' } });
  return (
    <form id="login" onSubmit={handleSubmit((values) => postJson(values))}>
      <label htmlFor="email">E-mail</label>
      <input id="email" type="email" {...register('email')} />
      <label htmlFor="password">Password</label>
      <input id="password" type="password" {...register('password')} />
      <button type="submit">Sign in</button>
    </form>
  );
}

createRoot(document.getElementById('app')).render(<Login />);
