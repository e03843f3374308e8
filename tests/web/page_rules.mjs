// SPDX-License-Identifier: MIT
// The page's rules, the same in every browser test: it breaks no rule of its
// Content-Security-Policy, asks for nothing but its own files, throws no
// error, and keeps nothing but one Cache Storage cache of its own
// ("gradovert-...": at most one, and where the page's files are known,
// exactly one holding them). Each check gives a list of problems.

// In the page, before its own scripts where the engine can (watch()): every
// violation of the policy, kept.
export function watchPolicy() {
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

export async function policyProblems(page) {
  const violations = await page.evaluate(() => window.__violations);
  return violations.length ? [`policy violations: ${violations.join("; ")}`] : [];
}

// Every request the driver saw (to any host, where it sees them) must be a
// GET of the page's own server at `base`.
export function requestProblems(page, base) {
  return (page.requests ?? []).filter((r) => !r.startsWith("GET " + base)).map((r) => `request ${r}`);
}

export async function errorProblems(page) {
  return (await page.errors()).map((e) => `page error: ${e}`);
}

// Everything the page keeps: its caches with the addresses of their files,
// the cookies of the document (and of the browser's context, where the
// driver sees them), web storage and databases; and whether a new build's
// worker is waiting (it has a cache of its own until it takes over).
export async function storage(page) {
  const state = await page.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      kept[name] = (await cache.keys()).map((r) => r.url);
    }
    return {
      caches: kept,
      cookie: document.cookie,
      local: localStorage.length,
      session: sessionStorage.length,
      databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
      waiting: Boolean((await navigator.serviceWorker?.getRegistration())?.waiting),
    };
  });
  if (page.cookies) state.cookies = await page.cookies();
  return state;
}

// With `kept` (the names of the files the worker keeps), one cache of the
// page, or two while a new build's worker waits, each holding those files
// from `base`; without, at most one (or two while one waits).
export function storageProblems(state, { base, kept } = {}) {
  const problems = [];
  const names = Object.keys(state.caches);
  const most = state.waiting ? 2 : 1;
  if (names.length > most || (kept && names.length === 0) || names.some((c) => !c.startsWith("gradovert-"))) {
    problems.push(`caches: ${JSON.stringify(names)}${state.waiting ? " (a worker waiting)" : ""}`);
  } else if (kept) {
    for (const name of names) {
      const files = state.caches[name].map((u) => u.slice(base.length)).sort();
      if (JSON.stringify(files) !== JSON.stringify(kept)) problems.push(`${name} holds ${files.join(" ")}, not ${kept.join(" ")}`);
    }
  }
  if (state.cookie || state.local || state.session || state.databases || state.cookies?.length) {
    problems.push(`stored something else: ${JSON.stringify({ ...state, caches: undefined, waiting: undefined })}`);
  }
  return problems;
}
