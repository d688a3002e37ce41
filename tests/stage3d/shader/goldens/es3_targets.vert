#version 300 es
uniform highp float yflip;
out highp vec4 v0;
layout(location=0) in highp vec4 a0;
layout(location=1) in highp vec4 a1;
highp vec4 outpos;
void main() {
outpos=vec4(a0);
v0=vec4(a1);
gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);
}