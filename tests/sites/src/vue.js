// Vue 3 with v-model: the component's data follow the inputs' input events; the submit posts
// the data, not what the inputs show.
import { createApp } from 'vue/dist/vue.esm-bundler.js';
import { postJson } from './post-json.js';

createApp({
  data: () => ({ login: '', password: '' }),
  methods: {
    submit() {
      postJson({ login: this.login, password: this.password });
    },
  },
  template: `
    <form id="login" @submit.prevent="submit">
      <label for="login-name">Login</label>
      <input id="login-name" name="login" type="text" v-model="login">
      <label for="login-password">Password</label>
      <input id="login-password" name="password" type="password" v-model="password">
      <input type="submit" value="Log in">
    </form>`,
}).mount('#app');
