#!/usr/bin/python3
"""Compares the kit with Pillow in one run: times the same operations (draw at 4x, GaussianBlur,
resize(LANCZOS)) for a 340 x 210 SHADOW_LG card shadow, a 500 x 560 stretchable SHADOW_LG shadow
and a 140 px ring, prints our time as a ratio of Pillow's, and prints how far our images are
from Pillow's, pixel by pixel.

Usage: compare_pillow.py BUILD_DIR   (the build folder holding bench/kit/velmora-gallery and
                                     bench/kit/velmora-kit-bench)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pillow_reference as ref  # noqa: E402
from PIL import Image  # noqa: E402


def pillow_ms(fn, min_time=1.0):
    fn()
    n, start = 0, time.perf_counter()
    while time.perf_counter() - start < min_time:
        fn()
        n += 1
    return (time.perf_counter() - start) * 1000 / n


def ours_ms(bench):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=1"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["real_time"] for b in json.loads(out)["benchmarks"]}


def composite(img, bg):
    base = Image.new("RGBA", img.size, bg + (255,))
    base.alpha_composite(img)
    return base.convert("RGB")


def diff(a, b):
    pa, pb = a.tobytes(), b.tobytes()
    d = [abs(x - y) for x, y in zip(pa, pb)]
    d.sort()
    return {"max": d[-1], "mean": sum(d) / len(d), "p99": d[int(len(d) * 0.99)]}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    gallery = os.path.join(build, "bench/kit/velmora-gallery")
    bench = os.path.join(build, "bench/kit/velmora-kit-bench")

    ours = ours_ms(bench)
    frac = [0.0]

    def ring():
        frac[0] = 0.01 if frac[0] >= 0.99 else frac[0] + 0.0137
        ref.ring(140, frac[0], "light")

    rows = [("shadow 340x210 SHADOW_LG", "BM_ShadowCard340x210", lambda: ref.shadow(340, 210, 26, "lg")),
            ("shadow 500x560 SHADOW_LG", "BM_ShadowStretch500x560", lambda: ref.shadow(500, 560, 20, "lg")),
            ("ring 140", "BM_Ring140", ring)]
    print("Speed (one run; ratio = our time / Pillow's time):")
    for label, name, fn in rows:
        p = pillow_ms(fn)
        print(f"  {label:28s} ours {ours[name]:8.3f} ms  Pillow {p:8.3f} ms  ratio {ours[name] / p:.3f}")

    print("Images (alpha channel; 'shown' = composited over the surface colour, RGB):")
    cases = [(["shadow", "340", "210", "26", "lg"], lambda: ref.shadow(340, 210, 26, "lg"), (244, 246, 251)),
             (["shadow", "500", "560", "20", "lg"], lambda: ref.shadow(500, 560, 20, "lg"), (244, 246, 251)),
             (["shadow", "340", "210", "0", "sm"], lambda: ref.shadow(340, 210, 0, "sm"), (244, 246, 251))]
    for f in ("0", "0.25", "0.6", "1"):
        cases.append((["ring", "140", f, "light"], lambda f=f: ref.ring(140, float(f), "light"), (244, 246, 251)))
    for kind in ref.KINDS:
        for px in ("14", "22", "44"):
            cases.append((["icon", kind, px, "#5b6bf5"], lambda k=kind, p=px: ref.icon(k, int(p), "#5b6bf5"),
                          (255, 255, 255)))
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "o.png")
        for args, make, bg in cases:
            subprocess.run([gallery] + args + [out], check=True)
            a, b = Image.open(out).convert("RGBA"), make()
            da = diff(a.getchannel("A"), b.getchannel("A"))
            ds = diff(composite(a, bg), composite(b, bg))
            print(f"  {' '.join(args):28s} alpha max {da['max']:3d} p99 {da['p99']:3d} mean {da['mean']:5.2f}"
                  f" | shown max {ds['max']:3d} p99 {ds['p99']:3d} mean {ds['mean']:5.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
