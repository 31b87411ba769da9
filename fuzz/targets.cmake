# The fuzz targets by name: fuzz/NAME/NAME_fuzz.cpp, seeds in fuzz/NAME/seeds, the format's
# keys in fuzz/NAME/keys.dict. Read by the fuzz build and by the tests that run each target.
set(VELTRIC_FUZZ_TARGETS preferences command log_reader report output_label json_text)
