import { act, cleanup, render, screen } from '@testing-library/react';
import { Component, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { onDemand } from './onDemand';

afterEach(cleanup);

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

class Boundary extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <p>failed: {String(this.state.error)}</p> : this.props.children;
  }
}

// A loader whose promise the test settles itself.
function controlledLoader() {
  let settle: { resolve: (value: typeof Greeting) => void; reject: (error: unknown) => void } | null = null;
  const load = vi.fn(
    () =>
      new Promise<typeof Greeting>((resolve, reject) => {
        settle = { resolve, reject };
      }),
  );
  return { load, settle: () => settle! };
}

describe('components loaded on demand', () => {
  it('show nothing until the code is there, then the component with its props; loaded once for every instance', async () => {
    const { load, settle } = controlledLoader();
    const Shown = onDemand(load);
    const { container } = render(
      <>
        <Shown name="Ada" />
        <Shown name="Grace" />
      </>,
    );
    expect(container.textContent).toBe('');
    await act(async () => settle().resolve(Greeting));
    expect(screen.getByText('Hello Ada')).toBeTruthy();
    expect(screen.getByText('Hello Grace')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('show at once in the first render once their code was loaded', async () => {
    const Shown = onDemand(() => Promise.resolve(Greeting));
    await Shown.load();
    render(<Shown name="Ada" />);
    expect(screen.getByText('Hello Ada')).toBeTruthy();
  });

  it('hand a failed load to the failure boundary around them', async () => {
    const { load, settle } = controlledLoader();
    const Shown = onDemand(load);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <Boundary>
        <Shown name="Ada" />
      </Boundary>,
    );
    await act(async () => settle().reject('chunk missing'));
    expect(screen.getByText('failed: chunk missing')).toBeTruthy();
  });
});
