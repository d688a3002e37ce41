uniform highp float yflip;
varying highp vec4 v0;
attribute highp vec4 a0;
attribute highp vec4 a1;
highp vec4 outpos;
void main() {
outpos=vec4(a0);
v0=vec4(a1);
gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);
}