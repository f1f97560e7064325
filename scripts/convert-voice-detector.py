#!/usr/bin/python3
"""Writes the voice detector's weights in whisper.cpp's ggml layout.

Reads the 16 kHz branch of the Silero VAD v5 ONNX model (its weights are Constant nodes of the
top If's then_branch) and writes the header and the 15 tensors in the order, types and
dimension order whisper.cpp's loader expects. Needs only Debian's python3-onnx and numpy.
Usage: convert-voice-detector.py MODEL.onnx OUTPUT.bin
"""
import struct
import sys

import numpy
import onnx
from onnx import numpy_helper

PREFIX = "If_0_then_branch__Inline_0__"
# (ONNX name, stored as float16): convolution weights and the STFT basis in half precision,
# as whisper.cpp's graph reads them; biases and the LSTM in single precision.
TENSORS = [
    (f"encoder.{layer}.reparam_conv.{part}", part == "weight")
    for layer in range(4)
    for part in ("weight", "bias")
] + [
    ("decoder.rnn.weight_ih", False),
    ("decoder.rnn.weight_hh", False),
    ("decoder.rnn.bias_ih", False),
    ("decoder.rnn.bias_hh", False),
    ("decoder.decoder.2.weight", True),
    ("decoder.decoder.2.bias", False),
    ("stft.forward_basis_buffer", True),
]
SHAPES = {
    "stft.forward_basis_buffer": (258, 1, 256),
    "encoder.0.reparam_conv.weight": (128, 129, 3),
    "encoder.0.reparam_conv.bias": (128,),
    "encoder.1.reparam_conv.weight": (64, 128, 3),
    "encoder.1.reparam_conv.bias": (64,),
    "encoder.2.reparam_conv.weight": (64, 64, 3),
    "encoder.2.reparam_conv.bias": (64,),
    "encoder.3.reparam_conv.weight": (128, 64, 3),
    "encoder.3.reparam_conv.bias": (128,),
    "decoder.rnn.weight_ih": (512, 128),
    "decoder.rnn.weight_hh": (512, 128),
    "decoder.rnn.bias_ih": (512,),
    "decoder.rnn.bias_hh": (512,),
    "decoder.decoder.2.weight": (1, 128, 1),
    "decoder.decoder.2.bias": (1,),
}
ENCODER = [(129, 128), (128, 64), (64, 64), (64, 128)]
GGML_MAGIC = 0x67676D6C


def fail(message):
    sys.exit(f"convert-voice-detector: {message}")


def constants(path):
    model = onnx.load(path)
    branches = [node for node in model.graph.node if node.op_type == "If"]
    if len(branches) != 1:
        fail("the model has no single sample-rate branch")
    then_branch = next((a.g for a in branches[0].attribute if a.name == "then_branch"), None)
    if then_branch is None:
        fail("the 16 kHz branch is missing")
    found = {}
    for node in then_branch.node:
        if node.op_type == "Constant" and node.output[0].startswith(PREFIX):
            value = next(a for a in node.attribute if a.name == "value")
            found[node.output[0][len(PREFIX):]] = numpy_helper.to_array(value.t)
    return found


def pack(*values):
    return struct.pack(f"<{len(values)}i", *values)


def main():
    if len(sys.argv) != 3:
        fail("usage: convert-voice-detector.py MODEL.onnx OUTPUT.bin")
    weights = constants(sys.argv[1])
    out = bytearray(pack(GGML_MAGIC))
    model_type = b"silero-16k"
    out += pack(len(model_type)) + model_type
    out += pack(5, 0, 0)  # Silero VAD v5
    out += pack(512, 64)  # window and context in samples
    out += pack(len(ENCODER))
    for inputs, outputs in ENCODER:
        out += pack(inputs, outputs, 3)
    out += pack(128, 128)  # LSTM input and hidden size
    out += pack(128, 1)  # final convolution in and out
    for name, half in TENSORS:
        if name not in weights:
            fail(f"{name} is missing from the 16 kHz branch")
        data = weights[name]
        if data.dtype != numpy.float32 or data.shape != SHAPES[name]:
            fail(f"{name} has shape {data.shape} and type {data.dtype}")
        # ggml lists dimensions innermost first; the basis keeps its unit axis.
        if name != "stft.forward_basis_buffer":
            data = data.squeeze()
        dims = list(reversed(data.shape))
        data = data.astype(numpy.float16 if half else numpy.float32)
        key = ("_model." + name).encode()
        out += pack(len(dims), len(key), 1 if half else 0)
        out += pack(*dims)
        out += key
        out += data.astype(data.dtype.newbyteorder("<")).tobytes()
    with open(sys.argv[2], "wb") as file:
        file.write(out)


if __name__ == "__main__":
    main()
