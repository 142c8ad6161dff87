// Placeholder translation unit until the metamodel sources land.
