import { describe, expect, it } from 'vitest';
import { ItemHeights } from './virtual';

// Offsets as read from scratch: measured heights, else estimates.
function fresh(keys: string[], measured: Map<string, number>, estimate: (i: number) => number): number[] {
  const out = [0];
  keys.forEach((key, i) => out.push(out[i] + (measured.get(key) ?? estimate(i))));
  return out;
}

describe('ItemHeights', () => {
  const estimate = (i: number) => (i % 3 === 0 ? 102 : 66);

  it('patches measured items in place and agrees with a reading from scratch', () => {
    const keys = Array.from({ length: 50 }, (_, i) => `n${i}`);
    const measured = new Map<string, number>();
    const sizes = new ItemHeights();
    expect([...sizes.offsets(keys, measured, estimate)]).toEqual(fresh(keys, measured, estimate));
    for (const [i, size] of [[0, 90], [7, 120], [49, 40], [7, 70]] as const) {
      measured.set(keys[i], size);
      sizes.measured(keys, i, keys[i], size);
    }
    // The estimate is not asked again for a list already held.
    const never = () => {
      throw new Error('estimated again');
    };
    expect([...sizes.offsets(keys, measured, never)]).toEqual(fresh(keys, measured, estimate));
  });

  it('reads every height again for new keys, or a measurement that does not fit the keys held', () => {
    const measured = new Map([['b', 10]]);
    const sizes = new ItemHeights();
    const first = ['a', 'b', 'c'];
    sizes.offsets(first, measured, estimate);
    // Reordered: b's measurement follows it to its new place.
    const second = ['b', 'c', 'a'];
    expect([...sizes.offsets(second, measured, estimate)]).toEqual(fresh(second, measured, estimate));
    // A report from a draw of the old order (c was at 2 there) is not put at index 2 of the new one.
    measured.set('c', 33);
    sizes.measured(first, 2, 'c', 33);
    expect([...sizes.offsets(second, measured, estimate)]).toEqual(fresh(second, measured, estimate));
  });
  it('looks up no key once every measured one is met, and agrees with a reading from scratch', () => {
    const keys = Array.from({ length: 1000 }, (_, i) => `n${i}`);
    const measured = new Map([['n0', 90], ['n2', 40], ['n998', 10]]);
    const looked: string[] = [];
    const spy = new Map(measured);
    spy.get = (key: string) => {
      looked.push(key);
      return measured.get(key);
    };
    expect([...new ItemHeights().offsets(keys, spy, estimate)]).toEqual(fresh(keys, measured, estimate));
    // The last measured key is the 999th: every one before it is looked up.
    expect(looked).toHaveLength(999);
    measured.delete('n998');
    spy.delete('n998');
    looked.length = 0;
    expect([...new ItemHeights().offsets(keys, spy, estimate)]).toEqual(fresh(keys, measured, estimate));
    expect(looked).toEqual(['n0', 'n1', 'n2']);
    // A measured key not in the list: every key is looked up, as before.
    spy.set('gone', 50);
    looked.length = 0;
    new ItemHeights().offsets(keys, spy, estimate);
    expect(looked).toHaveLength(1000);
  });
});
