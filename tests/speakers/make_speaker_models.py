#!/usr/bin/python3
"""Writes two tiny models that the real speaker engine loads in place of the published ones,
which cannot be fetched here. They tell two tones apart, not voices:

- segmentation (the layout of pyannote segmentation 3.0: input x [N, 1, T], output
  [N, frames, 7] powerset scores, frames every 270 samples over 991): silence is class 0; sound
  whose first difference is weak against its energy (a low tone) is local speaker 1, a high tone
  local speaker 2;
- embedding (the layout of 3D-Speaker: input x [N, T, 80] log-mel features with their mean over
  time removed, output [N, 512]): the mel bins whose level swings far over time, and at least half
  as far as the strongest, spread onto 512 numbers, so a tone that keeps starting and stopping
  gives a vector that points at its own bins only.

Usage: make_speaker_models.py SEGMENTATION_OUT EMBEDDING_OUT
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def constant(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def segmentation():
    field, step = 991, 270
    nodes = [
        # Energy and first-difference energy over each receptive field.
        helper.make_node("Mul", ["x", "x"], ["x2"]),
        helper.make_node("Conv", ["x", "diff_kernel"], ["d"], pads=[0, 1]),
        helper.make_node("Mul", ["d", "d"], ["d2"]),
        helper.make_node("Conv", ["x2", "mean_kernel"], ["energy"], strides=[step]),
        helper.make_node("Conv", ["d2", "mean_kernel"], ["change"], strides=[step]),
        # Sound, and high pitch: a 1 kHz tone changes about twenty times more per sample than a
        # 200 Hz one.
        helper.make_node("Greater", ["energy", "floor"], ["sound_b"]),
        helper.make_node("Cast", ["sound_b"], ["sound"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["energy", "ratio"], ["bar"]),
        helper.make_node("Greater", ["change", "bar"], ["high_b"]),
        helper.make_node("Cast", ["high_b"], ["high"], to=TensorProto.FLOAT),
        helper.make_node("Sub", ["one", "sound"], ["silent"]),
        helper.make_node("Mul", ["sound", "high"], ["second"]),
        helper.make_node("Sub", ["sound", "second"], ["first"]),
        helper.make_node("Concat", ["silent", "first", "second", "rest", "rest", "rest", "rest"],
                         ["classes"], axis=1),
        helper.make_node("Mul", ["classes", "scale"], ["scores"]),
        helper.make_node("Transpose", ["scores"], ["logits"], perm=[0, 2, 1]),
        helper.make_node("LogSoftmax", ["logits"], ["y"], axis=2),
    ]
    initializers = [
        constant("diff_kernel", np.array([1.0, -1.0]).reshape(1, 1, 2)),
        constant("mean_kernel", np.full((1, 1, field), 1.0 / field)),
        constant("floor", [1e-4]),
        constant("ratio", [0.05]),
        constant("one", [1.0]),
        constant("scale", [20.0]),
    ]
    # The four classes that no frame uses: a zero that the scale leaves far below the others.
    nodes.insert(0, helper.make_node("Mul", ["sound_like", "zero_f"], ["rest"]))
    nodes.insert(0, helper.make_node("Conv", ["x", "mean_kernel"], ["sound_like"], strides=[step]))
    initializers.append(constant("zero_f", [0.0]))
    graph = helper.make_graph(
        nodes, "segmentation",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 1, "T"])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", "frames", 7])],
        initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    metadata = {
        "model_type": "pyannote-segmentation-3.0", "version": "1", "num_speakers": "3",
        "powerset_max_classes": "2", "num_classes": "7", "sample_rate": "16000",
        "window_size": "160000", "receptive_field_size": str(field), "receptive_field_shift": str(step),
    }
    helper.set_model_props(model, metadata)
    onnx.checker.check_model(model)
    return model


def embedding():
    spread = np.zeros((80, 512), dtype=np.float32)
    for bin_ in range(80):
        spread[bin_, bin_ * 6:bin_ * 6 + 6] = 1.0
    nodes = [
        helper.make_node("Mul", ["x", "x"], ["x2"]),
        helper.make_node("ReduceMean", ["x2"], ["variance"], axes=[1], keepdims=0),
        helper.make_node("Sqrt", ["variance"], ["deviation"]),
        # Bins of the noise floor move a little; those a voice switches on and off move a lot.
        helper.make_node("Sub", ["deviation", "quiet"], ["above"]),
        helper.make_node("Relu", ["above"], ["moving"]),
        # Starting and stopping also splashes onto every bin a little; only the bins that swing at
        # least half as far as the strongest one are the voice's own, so two voices share none.
        helper.make_node("ReduceMax", ["moving"], ["peak"], axes=[1], keepdims=1),
        helper.make_node("Mul", ["peak", "half"], ["bar"]),
        helper.make_node("Sub", ["moving", "bar"], ["over"]),
        helper.make_node("Relu", ["over"], ["strong"]),
        helper.make_node("Add", ["strong", "tiny"], ["kept"]),
        helper.make_node("MatMul", ["kept", "spread"], ["embedding"]),
    ]
    graph = helper.make_graph(
        nodes, "embedding",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", 80])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["N", 512])],
        [constant("spread", spread), constant("quiet", [2.5]), constant("half", [0.5]),
         constant("tiny", [1e-3])])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    helper.set_model_props(model, {
        "framework": "3d-speaker", "language": "English", "comment": "test tones",
        "url": "none", "sample_rate": "16000", "output_dim": "512", "normalize_samples": "1",
        "feature_normalize_type": "global-mean",
    })
    onnx.checker.check_model(model)
    return model


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    onnx.save(segmentation(), sys.argv[1])
    onnx.save(embedding(), sys.argv[2])
