mediump vec4 intt0;
mediump vec4 t0 = vec4(0.0);
mediump vec4 t1 = vec4(0.0);
varying highp vec4 v0;
uniform sampler2D s0;
uniform sampler2D w0;
uniform sampler2D s2;
void main() {
intt0=vec4(texture2D(w0,vec2(v0)));
intt0.w=float(intt0.y);
intt0.xyz=vec3(texture2D(s0,vec2(v0)).xyz);
t0=vec4(intt0);
t1=vec4(texture2D(s2,vec2(v0)));
gl_FragColor=vec4(t0 + t1);
}