import Login from './svelte-login.svelte';

new Login({ target: document.getElementById('app') });
