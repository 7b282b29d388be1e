#include "products/product.h"

// Out of line so that the record's type information lives in one place.
CVELTProduct::~CVELTProduct() = default;
