varying highp vec4 v0;
void main() {
gl_FragColor=vec4(v0);
}