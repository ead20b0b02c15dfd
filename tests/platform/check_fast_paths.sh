#!/bin/sh
# check_fast_paths.sh SOURCE: fails when a C or C++ source file of the tree
# at SOURCE, other than the module of fast loops (platform/detail/fastpath.h
# and platform/common/fastpath.cpp), holds an intrinsic (_mm_*, __m128,
# <emmintrin.h> and its kin, __builtin_ia32_*), a vector type of the
# compiler's (vector_size, ext_vector_type) or an asm statement: each
# fast loop belongs there, beside the plain loop it must equal and under
# the tests that hold the two equal. Build folders, out/ and node_modules are not
# the tree's own.
set -eu
cd "$1"
pattern='_mm_|__m(64|128|256|512)|[a-z]*intrin\.h|__builtin_ia32|vector_size|ext_vector_type|__asm|(^|[^[:alnum:]_])asm[[:space:]]*(volatile[[:space:]]*|goto[[:space:]]*)?\('
found=$(find . \( -path './build*' -o -path './out' -o -path './.git' -o -name node_modules \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' \
       -o -name '*.inl' \) -print |
  grep -v -x -e './platform/detail/fastpath.h' -e './platform/common/fastpath.cpp' | sort |
  while read -r file; do grep -n -E -H "$pattern" "$file" || true; done)
if [ -n "$found" ]; then
  echo "intrinsics, vector types or asm outside platform/detail/fastpath.h and platform/common/fastpath.cpp:"
  echo "$found"
  exit 1
fi
echo "no intrinsic, vector type or asm outside the module of fast loops"
