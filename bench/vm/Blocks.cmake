# The benchmark block: the reference workloads in compiled-body form, generated from Bench.decl
# against the builtin block's declarations and added to the VM benchmark (VM_BENCH_TARGET, by
# default vm_bench).
if(NOT VM_BENCH_TARGET)
  set(VM_BENCH_TARGET vm_bench)
endif()
include(${PROJECT_SOURCE_DIR}/vm/builtin/BuiltinDecls.cmake)
set(BENCH_BLOCK_GENERATED ${CMAKE_BINARY_DIR}/bench/vm/generated)
ravelmoor_block(NAME benchprogram NAMESPACE vm
  DECLS ${CMAKE_CURRENT_LIST_DIR}/Bench.decl
  REFS ${BUILTIN_DECLS}
  OUT_DIR ${BENCH_BLOCK_GENERATED})
target_sources(${VM_BENCH_TARGET} PRIVATE ${benchprogram_BLOCK_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/BenchBodies.cc
  ${CMAKE_CURRENT_LIST_DIR}/ProgramBench.cc)
target_include_directories(${VM_BENCH_TARGET} PRIVATE ${BENCH_BLOCK_GENERATED})
target_link_libraries(${VM_BENCH_TARGET} PRIVATE vm_builtin)
# The reference workloads sit in shared/ beside the checkout, one level up from the main tree and two
# from a worktree.
find_path(RAVELMOOR_BENCH_REF_DIR calls.js PATHS ${PROJECT_SOURCE_DIR}/../shared/bench-ref
          ${PROJECT_SOURCE_DIR}/../../shared/bench-ref NO_DEFAULT_PATH)
target_compile_definitions(${VM_BENCH_TARGET} PRIVATE RAVELMOOR_BENCH_REF="${RAVELMOOR_BENCH_REF_DIR}")
