// Speech probabilities of the Silero VAD ONNX model run by ONNX Runtime, the reference for the
// converted model: one probability per 512-sample window of a 16 kHz mono float file, the LSTM
// state carried from window to window as whisper.cpp does. whisper.cpp stands in for the 64
// samples of context before each window with their reflection at the window's start; "--context"
// gives the model the true preceding samples instead, as its own wrapper does.
// Usage: node voice-detector-reference.js MODEL.onnx SAMPLES.f32 [--context]
const fs = require('fs');
const ort = require('onnxruntime-node');

const window = 512;
const context = 64;

async function main() {
  const [model, file, mode] = process.argv.slice(2);
  const bytes = fs.readFileSync(file);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const session = await ort.InferenceSession.create(model);
  let state = new ort.Tensor('float32', new Float32Array(2 * 128), [2, 1, 128]);
  const rate = new ort.Tensor('int64', BigInt64Array.from([16000n]), []);
  const lines = [];
  for (let start = 0; start < samples.length; start += window) {
    const frame = new Float32Array(window);
    frame.set(samples.subarray(start, Math.min(start + window, samples.length)));
    const input = new Float32Array(context + window);
    for (let i = 0; i < context; ++i)
      input[i] = mode === '--context' ? (start + i - context >= 0 ? samples[start + i - context] : 0)
                                      : frame[context - i];
    input.set(frame, context);
    const result = await session.run({
      input: new ort.Tensor('float32', input, [1, context + window]), state, sr: rate});
    state = result.stateN;
    lines.push(result.output.data[0].toFixed(6));
  }
  fs.writeSync(1, lines.join('\n') + '\n');
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
