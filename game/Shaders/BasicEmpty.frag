#version 450 core
// Writes no colour: for passes that fill only depth or stencil.
void main() {
}
