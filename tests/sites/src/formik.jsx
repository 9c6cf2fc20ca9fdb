// React with Formik: controlled inputs whose values live in Formik's state, changed only by
// the inputs' onChange (React's input events); the submit posts that state.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { Formik, Form, Field } from 'formik';
import { postJson } from './post-json.js';

function Login() {
  return (
    <Formik initialValues={{ username: '', password: '' }} onSubmit={(values) => postJson(values)}>
      <Form id="login">
        <label htmlFor="username">User name</label>
        <Field id="username" name="username" type="text" />
        <label htmlFor="password">Password</label>
        <Field id="password" name="password" type="password" />
        <button type="submit">Log in</button>
      </Form>
    </Formik>
  );
}

createRoot(document.getElementById('app')).render(<Login />);
