// Angular with reactive forms: the form controls hold the values, updated by the inputs'
// input events through Angular's value accessors; ngSubmit posts the form group's value.
import '@angular/compiler';
import 'zone.js';
import { Component } from '@angular/core';
import { FormControl, FormGroup, ReactiveFormsModule } from '@angular/forms';
import { bootstrapApplication } from '@angular/platform-browser';
import { postJson } from './post-json.js';

@Component({
  selector: 'login-app',
  standalone: true,
  imports: [ReactiveFormsModule],
  template: `
    <form id="login" [formGroup]="form" (ngSubmit)="submit()">
      <label for="account">Account</label>
      <input id="account" name="account" type="text" formControlName="account">
      <label for="secret">Password</label>
      <input id="secret" name="secret" type="password" formControlName="secret">
      <button type="submit">Sign in</button>
    </form>`,
})
class LoginComponent {
  form = new FormGroup({ account: new FormControl(''), secret: new FormControl('') });
  submit() {
    postJson(this.form.value);
  }
}

bootstrapApplication(LoginComponent).catch((e) => console.error(e));
