# The product search over 2,000 product directories and 200 Setup subkeys,
# the page off screen, against find over the same tree.
velt_bench(search_bench SOURCES search_bench.cpp LIBS veltproductpages)
