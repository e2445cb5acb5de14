// The timing loop both sides of the bridge benchmark run in the page:
// `calls` sequential round trips in batches; the median of the batch means.
async function benchBridge(call, calls = 10000, batch = 100) {
  for (let i = 0; i < 200; i++) await call();
  const means = [];
  for (let done = 0; done < calls; done += batch) {
    const start = performance.now();
    for (let i = 0; i < batch; i++) await call();
    means.push((performance.now() - start) * 1000 / batch);
  }
  means.sort((a, b) => a - b);
  return { calls: calls, median_us: means[means.length >> 1] };
}
