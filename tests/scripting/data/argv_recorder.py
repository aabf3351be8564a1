# Records how it was started: python3 argv_recorder.py OUT [ARGS...] writes the working folder
# and then each argument on a line of its own to OUT (renamed into place when complete).
import os
import sys

out = sys.argv[1]
with open(out + ".tmp", "w") as f:
    f.write("\n".join([os.getcwd()] + sys.argv[2:]))
os.rename(out + ".tmp", out)
