// Placeholder translation unit until the library sources land.
