// What every framework page does with its state at submit: posts it as JSON to /api/login,
// the way single-page logons send their credentials.
export function postJson(values) {
  return fetch('/api/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(values),
  });
}
