// Screens and dialogs that the first screen does not show are loaded when they are first
// shown, so the page's first script holds only the frame, Getting started and the projects
// screen. `onDemand(() => import('./Screen').then((m) => m.Screen))` stands for the
// component: it renders nothing until the code is there, then the component itself, and
// from then on renders it at once. A load that fails is thrown while rendering, so the
// page's failure boundary shows it like any other failure.
import { useEffect, useState, type ComponentType } from 'react';

export type OnDemand<P> = ComponentType<P> & {
  /** Loads the code once; later calls give the same promise. */
  load(): Promise<ComponentType<P>>;
};

const everyLoader: (() => Promise<unknown>)[] = [];

export function onDemand<P extends object>(load: () => Promise<ComponentType<P>>): OnDemand<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () => {
    loading ??= load().then((component) => (loaded = component));
    return loading;
  };

  function Shown(props: P) {
    const [, setReady] = useState(loaded !== null);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    useEffect(() => {
      // Also when the code arrived between this render and the effect: the state then
      // changes and the component shows.
      let current = true;
      start().then(
        () => current && setReady(true),
        (error: unknown) => current && setFailure({ error }),
      );
      return () => {
        current = false;
      };
    }, []);
    if (failure) throw failure.error;
    const Component = loaded;
    return Component ? <Component {...props} /> : null;
  }

  everyLoader.push(start);
  return Object.assign(Shown, { load: start });
}

/** Loads every on-demand component's code; the page's unit tests do it before each test. */
export async function loadEveryOnDemand(): Promise<void> {
  await Promise.all(everyLoader.map((load) => load()));
}
