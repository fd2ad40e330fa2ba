// An in-memory stand-in for the desktop host, for tests of the desktop paths: the framework
// services the project core calls (fs, path, dialog) and the host commands it uses.
type Handler = (args: Record<string, any>) => unknown;

export interface FakeHost {
  files: Map<string, string | Uint8Array>;
  dirs: Set<string>;
  calls: { cmd: string; args: Record<string, any> }[];
  commands: Record<string, Handler>;
  saveAnswer: string | null;
  openAnswer: string | string[] | null;
  emit(event: string, payload: unknown): void;
  callsOf(cmd: string): Record<string, any>[];
}

function parentOf(p: string): string {
  return p.slice(0, p.lastIndexOf('/')) || '/';
}

export function installFakeHost(): FakeHost {
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const host: FakeHost = {
    files: new Map(),
    dirs: new Set(['/']),
    calls: [],
    commands: {},
    saveAnswer: null,
    openAnswer: null,
    emit(event, payload) {
      for (const h of listeners.get(event) ?? []) h({ event, payload });
    },
    callsOf(cmd) {
      return host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  const fail = (what: string) => Promise.reject({ message: what });
  const builtin: Record<string, Handler> = {
    'plugin:path|join': (a) => (a.paths as string[]).join('/').replace(/\/+/g, '/'),
    'plugin:path|resolve_directory': (a) => (a.directory === 'appdata' ? '/data' : '/appcache'),
    'plugin:fs|mkdir': (a) => {
      let p = a.path as string;
      while (p && p !== '/') {
        host.dirs.add(p);
        p = parentOf(p);
      }
    },
    'plugin:fs|exists': (a) => host.files.has(a.path) || host.dirs.has(a.path),
    'plugin:fs|read_text_file': (a) => {
      const v = host.files.get(a.path);
      return v === undefined ? fail(`failed to open ${a.path}`) : typeof v === 'string' ? v : new TextDecoder().decode(v);
    },
    'plugin:fs|write_text_file': (a) => {
      if (!host.dirs.has(parentOf(a.path))) return fail(`no folder for ${a.path}`);
      host.files.set(a.path, a.data);
    },
    'plugin:fs|write_file': (a) => {
      if (!host.dirs.has(parentOf(a.path))) return fail(`no folder for ${a.path}`);
      const bytes = Uint8Array.from(atob(a.data), (c) => c.charCodeAt(0));
      const old = host.files.get(a.path);
      if (a.options?.append && old instanceof Uint8Array) {
        const joined = new Uint8Array(old.length + bytes.length);
        joined.set(old);
        joined.set(bytes, old.length);
        host.files.set(a.path, joined);
      } else {
        host.files.set(a.path, bytes);
      }
    },
    'plugin:fs|read_dir': (a) => {
      const out: { name: string; isFile: boolean }[] = [];
      for (const f of host.files.keys()) if (parentOf(f) === a.path) out.push({ name: f.slice(a.path.length + 1), isFile: true });
      return out;
    },
    'plugin:fs|remove': (a) => {
      const p = a.path as string;
      host.files.delete(p);
      host.dirs.delete(p);
      if (a.options?.recursive) {
        for (const f of [...host.files.keys()]) if (f.startsWith(`${p}/`)) host.files.delete(f);
        for (const d of [...host.dirs]) if (d.startsWith(`${p}/`)) host.dirs.delete(d);
      }
    },
    'plugin:fs|copy_file': (a) => {
      const v = host.files.get(a.fromPath);
      if (v === undefined) return fail(`failed to open ${a.fromPath}`);
      host.files.set(a.toPath, v);
    },
    'plugin:dialog|save': () => host.saveAnswer,
    'plugin:dialog|open': () => host.openAnswer,
    get_cache_dir_settings: () => ({ customDir: null, effectiveDir: '/cache', defaultDir: '/cache' }),
    path_exists: (a) => host.files.has(a.path),
    delete_asset_file: (a) => {
      host.files.delete(a.args.filePath);
      return null;
    },
    cleanup_asset_cache: () => ({ deletedCount: 0, bytesFreed: 0, remainingCount: 0, remainingBytes: 0, skippedRecent: 0 }),
    get_asset_cache_size: () => ({ fileCount: host.files.size, totalBytes: 0 }),
  };
  window.__TRELLUNA_BRIDGE__ = {
    invoke(cmd, args) {
      const a = (args ?? {}) as Record<string, any>;
      host.calls.push({ cmd, args: a });
      const h = host.commands[cmd] ?? builtin[cmd];
      if (!h) return Promise.reject({ message: `unknown command ${cmd}` });
      try {
        return Promise.resolve(h(a));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
  };
  return host;
}

export function removeFakeHost(): void {
  delete window.__TRELLUNA_BRIDGE__;
}
