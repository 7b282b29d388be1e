# The banner's pictures: a 4-megapixel JPEG decode beside djpeg, the refusal
# of a JPEG declaring 8000 x 8000, and one
# paint of a 484 x 67 ad with a sampled background on a real window.
find_package(JPEG REQUIRED)
velt_bench(image_bench SOURCES image_bench.cpp LIBS veltbanner veltimage veltui veltprogramresources JPEG::JPEG)
